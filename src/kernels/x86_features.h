#ifndef SRC_KERNELS_X86_FEATURES_H
#define SRC_KERNELS_X86_FEATURES_H

// Which vector instruction sets an x86-64 processor and its OS give this program, for the
// kernels' run-time choice (kernels/avx2.cpp, kernels/avx512.cpp). An instruction
// set needs both: the processor must have it (CPUID) and the OS must save its registers on
// a context switch (XCR0, read with xgetbv once the processor reports OSXSAVE). Not part
// of the installed interface.

#include <cstdint>

#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
#else
#include <cpuid.h>
#endif

namespace merge_sort_detail::x86 {

// CPUID.1:ECX
constexpr std::uint32_t OSXSAVE = 1U << 27U;
constexpr std::uint32_t AVX = 1U << 28U;
// CPUID.(7,0):EBX
constexpr std::uint32_t AVX2 = 1U << 5U;
constexpr std::uint32_t AVX512F = 1U << 16U;
constexpr std::uint32_t AVX512DQ = 1U << 17U;
constexpr std::uint32_t AVX512BW = 1U << 30U;
constexpr std::uint32_t AVX512VL = 1U << 31U;
// XCR0: the SSE and AVX state (XMM and the upper halves of YMM); then the opmask
// registers, the upper halves of ZMM0-15 and ZMM16-31.
constexpr std::uint64_t YMM_STATE = 0x6U;
constexpr std::uint64_t ZMM_STATE = 0xE6U;

struct Registers {
    std::uint32_t eax = 0;
    std::uint32_t ebx = 0;
    std::uint32_t ecx = 0;
    std::uint32_t edx = 0;
};

// CPUID's leaf and subleaf; all zero where the processor does not have that leaf.
inline Registers cpuid(std::uint32_t leaf, std::uint32_t subleaf)
{
    Registers r;
#if defined(_MSC_VER) && !defined(__clang__)
    int out[4] = {};
    __cpuid(out, 0);
    if (static_cast<std::uint32_t>(out[0]) >= leaf) {
        __cpuidex(out, static_cast<int>(leaf), static_cast<int>(subleaf));
        r = {static_cast<std::uint32_t>(out[0]), static_cast<std::uint32_t>(out[1]),
             static_cast<std::uint32_t>(out[2]), static_cast<std::uint32_t>(out[3])};
    }
#else
    if (__get_cpuid_count(leaf, subleaf, &r.eax, &r.ebx, &r.ecx, &r.edx) == 0) {
        r = {};
    }
#endif
    return r;
}

// XCR0; only called once the processor reports OSXSAVE, so xgetbv is there. Inline
// assembly rather than _xgetbv, which GCC before 9 does not have.
inline std::uint64_t read_xcr0()
{
#if defined(_MSC_VER) && !defined(__clang__)
    return _xgetbv(0);
#else
    std::uint32_t low = 0;   // NOLINT(misc-const-correctness): written by the asm
    std::uint32_t high = 0;  // NOLINT(misc-const-correctness): written by the asm
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<std::uint64_t>(high) << 32U) | low;
#endif
}

// Whether the processor has every feature of leaf 7's EBX in `features` and the OS saves
// every register state in `state`.
inline bool supports(std::uint32_t features, std::uint64_t state)
{
    const std::uint32_t ecx = cpuid(1, 0).ecx;
    if ((ecx & OSXSAVE) == 0 || (ecx & AVX) == 0 || (read_xcr0() & state) != state) {
        return false;
    }
    return (cpuid(7, 0).ebx & features) == features;
}

}  // namespace merge_sort_detail::x86

#endif
