// Whether the floating-point unit keeps denormals (detail/float_mode.h says why it matters).

#include <merge_sort/detail/float_mode.h>

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

MSORT_COMPILED bool msort::detail::denormals_kept() noexcept
{
#if defined(__x86_64__) || defined(_M_X64)
    constexpr unsigned int FLUSH_TO_ZERO = 0x8000;     // MXCSR bit 15
    constexpr unsigned int DENORMALS_ARE_ZERO = 0x40;  // MXCSR bit 6
    return (_mm_getcsr() & (FLUSH_TO_ZERO | DENORMALS_ARE_ZERO)) == 0;
#elif defined(__aarch64__)
    constexpr std::uint64_t FLUSH_TO_ZERO = std::uint64_t{1} << 24;  // FPCR.FZ
    std::uint64_t control = 0;  // NOLINT(misc-const-correctness): written by the asm
    __asm__ volatile("mrs %0, fpcr" : "=r"(control));
    return (control & FLUSH_TO_ZERO) == 0;
#else
    // Where the mode cannot be read, no: floating point then takes the template merges
    // (and no vector kernel sorts it on such processors anyway).
    return false;
#endif
}
