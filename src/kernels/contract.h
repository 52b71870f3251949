#ifndef SRC_KERNELS_CONTRACT_H
#define SRC_KERNELS_CONTRACT_H

// What a merge kernel is. The recursion (detail/recursion.h, one template for every sort of
// this library) decides which ranges are sorted and which runs are merged, in which
// order; src/number_steps.h holds its steps over arrays of numbers. A kernel only does
// those steps, as fast as its instruction set allows. Each vector path (kernels/paths.h)
// has one kernel for each type of the number list and each order; the scalar path has the
// int32 ascending one only.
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
#include <limits>
#include <type_traits>

#include <merge_sort/detail/compiled.h>
#include <merge_sort/detail/number_entries.h>
#include <merge_sort/detail/plain_merges.h>

namespace merge_sort_detail {

using Int32 = std::int32_t;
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

// The value that comes last in ORDER, after which no value of a run the kernels take
// comes: the largest (ascending) or the smallest (descending); infinities for floating
// point, as the kernels take no NaN. It pads runs to a length the networks take.
template <Order ORDER, typename T>
constexpr T last_in_order()
{
    using Limits = std::numeric_limits<T>;
    if constexpr (std::is_floating_point_v<T>) {
        return ORDER == Order::ascending ? Limits::infinity() : -Limits::infinity();
    } else {
        return ORDER == Order::ascending ? Limits::max() : Limits::lowest();
    }
}

template <typename T>
struct MergeKernel {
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

    // The length of the longest prefix of values[0 .. count), count >= 1, whose elements
    // each come after the one before it or tie with it: in the kernel's order, or, where
    // `opposite`, in the other order. Values as `exact` takes them; read in vectors, whose
    // findings are looked at a few registers at a time (one read of input in order).
    Index (*in_order)(const T* values, Index count, bool opposite);

    // The values of values[0 .. count), count >= 1, that come first and last in the
    // kernel's order, into *first and *last (the bucket pass's range). Values as `exact`
    // takes them; read in vectors.
    void (*extremes)(const T* values, Index count, T* first, T* last);

    // Arrays of at least bucket_min elements are first spread into buckets by their
    // values (bucket_pass.h), each then sorted on the kernel; 0: never. Measured on each
    // instruction set for each type.
    Index bucket_min;

    // The same on the threads of the policy forms (parallel_buckets.h): from
    // parallel_bucket_min elements on; 0: never.
    Index parallel_bucket_min;
};

// Where the policy forms take the bucket pass, on each instruction set that has been
// timed: measured against the parallel merges on AVX-512 and AVX2 (Zen 5) and the scalar
// path, 4 and 15 threads. Random integers: 64-bit types 0.68-1.02 of their time at
// 3 x 10^5, 0.57-0.93 at 10^6, 0.45-0.59 at 10^7 (0.86-1.04 at 10^5); 32-bit ones 0.50-0.68
// at 10^7 (0.88-1.06 at 10^6). Floating point, uniform or normal: double 0.72-1.00 at
// 3 x 10^5, 0.48-0.66 at 10^7; float 0.71-0.85 at 2 x 10^6, 0.54-0.87 at 10^7 (0.93-1.04
// at 10^6).
template <typename T>
inline constexpr Index PARALLEL_BUCKET_MIN = sizeof(T) == 8 ? Index{1} << 18 : Index{1} << 20;

// Copies `bytes` bytes between the two arrays (which never overlap), fast at every
// placement of one against the other (kernels/copy.cpp says why that needs care).
MSORT_COMPILED void copy_bytes(void* to, const void* from, std::size_t bytes);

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

}  // namespace merge_sort_detail

#endif
