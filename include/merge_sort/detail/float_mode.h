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

#include "compiled.h"

namespace msort::detail {

// One read of the control register, in the library (the headers need no intrinsics).
MSORT_COMPILED bool denormals_kept() noexcept;

}  // namespace msort::detail

#endif
