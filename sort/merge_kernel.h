#ifndef MERGE_KERNEL_H
#define MERGE_KERNEL_H

// What a merge kernel is. The recursion in merge_sort.cpp decides which ranges are sorted
// and which runs are merged, in which order; a kernel only does those steps, as fast as
// its instruction set allows. Each kernel lives in a file of its own:
//   merge_kernel_scalar.cpp  plain C++, for every processor
//   merge_kernel_avx2.cpp    x86-64 with AVX2, taken when the processor and the OS have it
//   merge_kernel_neon.cpp    AArch64 (Advanced SIMD is part of every such processor)
//
// A kernel promises, for both of its operations:
// - it reads and writes only the ranges it is given (the pointers are already offset
//   to the start of the range), and reads no element of scratch before writing it;
// - afterwards its output range holds the ascending sequence of the input's elements,
//   exactly the bytes that the plain step-by-step merges would leave (equal int32
//   values cannot be told apart, so any correct merge gives them);
// - it allocates nothing, keeps no state and may be called from any thread.
//
// The recursion (merge_recursion.h) sorts each range into one of the two arrays by
// sorting its halves into the other one: a merge reads from one array and writes the
// other, and nothing is copied back.

#include <cstddef>
#include <cstdint>

namespace merge_sort_detail {

using Value = std::int32_t;
using Index = std::ptrdiff_t;

struct MergeKernel {
    // Shown by the tests and the benchmark: "scalar", "avx2", "neon".
    const char* name;

    // Ranges of 2 .. short_range elements are sorted by sort_short instead of being split
    // further. short_range is at least 3.
    Index short_range;

    // Sorts values[0 .. count), 2 <= count <= short_range, into `out`, which is either
    // `values` or `scratch`: the effect of the halving and merges of the recursion over
    // that range. Both ranges may be written.
    void (*sort_short)(Value* values, Value* scratch, Index count, Value* out);

    // Merges the ascending runs in[0 .. left_count) and in[left_count .. count) into
    // out[0 .. count), halves as the recursion makes them: count >= 3 and left_count ==
    // (count + 1) / 2. `in` and `out` are the two arrays, which never overlap; `in` is
    // left as it was. The caller has already taken the cheap cases (runs already in
    // order, or the right run wholly before the left), but the kernel must be correct
    // without that.
    void (*merge_halves)(const Value* in, Value* out, Index left_count, Index count);
};

// The kernels of this build. avx2_kernel() is null where AVX2 is not compiled in or
// the processor or the OS does not support it; neon_kernel() is null off AArch64.
const MergeKernel& scalar_kernel();
const MergeKernel* avx2_kernel();
const MergeKernel* neon_kernel();

// Copies count elements between the two arrays (which never overlap), fast at every
// placement of one against the other.
void copy_values(Value* to, const Value* from, Index count);

// Merges the ascending runs left[0 .. left_count) and right[0 .. right_count) into out,
// one element a step, checking both bounds on every step; on equal values the left run's
// element comes first. For what a kernel leaves to plain code: runs of other lengths than
// halves, and the few elements where a vector merge's chains stop.
void merge_one_by_one(const Value* left, std::ptrdiff_t left_count, const Value* right,
                      std::ptrdiff_t right_count, Value* out);

}  // namespace merge_sort_detail

#endif
