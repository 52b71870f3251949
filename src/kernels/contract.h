#ifndef SRC_KERNELS_CONTRACT_H
#define SRC_KERNELS_CONTRACT_H

// What a merge kernel is. The recursion (detail/recursion.h, one template for every sort of
// this library) decides which ranges are sorted and which runs are merged, in which
// order; merge_sort.cpp holds its steps over arrays of numbers and picks the kernel, once,
// from what the processor has. A kernel only does those steps, as fast as its instruction
// set allows:
//   kernels/scalar.cpp  plain C++, for every processor (int32, ascending)
//   kernels/body.h      the vector kernels, written once over an instruction set's
//                            operations: networks, short-range sort, register merges,
//                            streamed merge, split-point search, sparse merge, float check
//   kernels/avx2.cpp    AVX2's operations, for x86-64 (taken when the processor and
//                            the OS have it)
//   kernels/avx512.cpp  AVX-512's (F, BW, VL, DQ), for x86-64, taken ahead of AVX2
//                            where the processor and the OS have it
//   kernels/neon.cpp    NEON's operations, for AArch64 (every such processor has it)
// The vector kernels sort every type of detail/number_entries.h in both orders: one kernel for
// each type, order and instruction set, all from kernels/body.h.
//
// A kernel promises, for both of its operations:
// - it reads and writes only the ranges it is given (the pointers are already offset
//   to the start of the range), and reads no element of scratch before writing it;
// - afterwards its output range holds the sequence of the input's elements in its
//   order, exactly the bytes that the plain step-by-step merges would leave. A network
//   of min and max gives those bytes wherever equal keys cannot be told apart: always
//   for integers, and for floating point where no NaN is present and zeros do not come
//   in both signs (the kernel's `exact` tells);
// - it allocates nothing, keeps no state and may be called from any thread.
//
// The recursion sorts each range into one of the two arrays by sorting its halves into
// the other one: a merge reads from one array and writes the other, and nothing is copied
// back.

#include <cstddef>
#include <cstdint>

#include <merge_sort/detail/number_entries.h>
#include <merge_sort/detail/plain_merges.h>

namespace merge_sort_detail {

using Value = std::int32_t;
using msort::detail::Index;
using msort::detail::Order;

// Whether a comes strictly before b in the order: the one comparison every merge of
// this library is made of. On a tie neither comes before the other, and the left run's
// element goes first.
template <Order ORDER, typename T>
constexpr bool before(T a, T b)
{
    if constexpr (ORDER == Order::ascending) {
        return a < b;
    } else {
        return b < a;
    }
}

// The same as a function object, for the plain steps of detail/plain_merges.h.
template <Order ORDER>
struct InOrder {
    template <typename T>
    constexpr bool operator()(T a, T b) const
    {
        return before<ORDER>(a, b);
    }
};

template <typename T>
struct MergeKernel {
    // Shown by the tests and the benchmark: "scalar", "avx2", "avx512", "neon".
    const char* name;

    // Ranges of 2 .. short_range elements are sorted by sort_short instead of being split
    // further. short_range is at least 3.
    Index short_range;

    // Sorts values[0 .. count), 2 <= count <= short_range, into `out`, which is either
    // `values` or `scratch`: the effect of the halving and merges of the recursion over
    // that range. Both ranges may be written.
    void (*sort_short)(T* values, T* scratch, Index count, T* out);

    // Merges the runs in[0 .. left_count) and in[left_count .. count), each in the
    // kernel's order, into out[0 .. count), halves as the recursion makes them: count >= 3
    // and left_count == (count + 1) / 2. `in` and `out` are the two arrays, which never
    // overlap; `in` is left as it was. The caller has already taken the cheap cases (runs
    // already in order, or the right run wholly before the left), but the kernel must be
    // correct without that.
    void (*merge_halves)(const T* in, T* out, Index left_count, Index count);

    // Whether the kernel's networks give exactly the plain merges' bytes for
    // values[0 .. count): null where they always do (integers); for floating point,
    // false when a NaN or zeros of both signs are among the values. It reads the values
    // once, in vectors.
    bool (*exact)(const T* values, Index count);
};

// The kernels of this build. The scalar kernel sorts int32 ascending only (merge_sort's
// path where there is no vector kernel). avx2_kernel<T>() and avx512_kernel<T>() are null
// where their instruction set is not compiled in or the processor or the OS does not
// support it; neon_kernel<T>() is null off AArch64. All are defined for the six types of
// detail/number_entries.h.
const MergeKernel<Value>& scalar_kernel();
template <typename T>
const MergeKernel<T>* avx2_kernel(Order order);
template <typename T>
const MergeKernel<T>* avx512_kernel(Order order);
template <typename T>
const MergeKernel<T>* neon_kernel(Order order);

// Copies `bytes` bytes between the two arrays (which never overlap), fast at every
// placement of one against the other (merge_sort.cpp says why that needs care).
void copy_bytes(void* to, const void* from, std::size_t bytes);

// Copies count elements between the two arrays.
template <typename T>
void copy_values(T* to, const T* from, Index count)
{
    if (count > 0) {
        copy_bytes(to, from, static_cast<std::size_t>(count) * sizeof(T));
    }
}

// Merges the runs left[0 .. left_count) and right[0 .. right_count), each in ORDER, into
// out, one element a step, checking both bounds on every step; on ties the left run's
// element comes first. For what a kernel leaves to plain code: runs of other lengths
// than halves, and the few elements where a vector merge's chains stop. The one
// one-by-one merge of the library (detail/plain_merges.h), in a kernel's order.
template <Order ORDER, typename T>
void merge_one_by_one(const T* left, Index left_count, const T* right, Index right_count, T* out)
{
    msort::detail::merge_copying(left, left_count, right, right_count, out, InOrder<ORDER>{});
}

// The binary search for a merge's split point is msort::detail::split_point
// (detail/plain_merges.h), which the vector kernels take too, and the number types are
// msort::detail::NumberTypes (detail/number_entries.h).

}  // namespace merge_sort_detail

#endif
