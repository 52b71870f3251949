#ifndef MERGE_SORT_DETAIL_FLOAT_MODE_H
#define MERGE_SORT_DETAIL_FLOAT_MODE_H

// Whether the floating-point unit runs in its IEEE mode for denormals. Programs built
// with -ffast-math, and audio, graphics or machine-learning code, often switch on a
// flush-to-zero mode: x86-64's MXCSR.DAZ (a denormal operand is read as a zero of its
// sign) and MXCSR.FTZ (a denormal result is written as one), AArch64's FPCR.FZ (both).
// A min or max instruction then turns a denormal into a zero, and a merge network built
// of them would lose it; the comparisons of a plain merge see the denormal as that zero
// too, but move the element itself. So the vector kernels sort floating point only in
// the IEEE mode, which this tells: one read of the control register, a few cycles. The
// key path (detail/key_path.h) asks it too: a float key's bits order it only where comparisons
// see every value as it is stored.

#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace msort::detail {

inline bool denormals_kept() noexcept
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

}  // namespace msort::detail

#endif
