#ifndef MERGE_SORT_MERGE_STEPS_H
#define MERGE_SORT_MERGE_STEPS_H

// The two plain pieces of merging that every layer of the sort shares, written once over
// any random-access iterators and any `before` (a strict weak order, or at worst any
// function: neither reads outside the runs it is given, whatever `before` answers):
// - split_point: where the first k elements of a merge end in each run, the co-rank that
//   lets a merge be cut into pieces that can be done apart (the parallel sort's pieces,
//   the kernels' blocks);
// - merge_one_by_one: the merge of two runs of any lengths, one element a step, copying
//   (merge_copying) or moving with the elements put back should a step throw
//   (merge_moving).
// Installed beside the public headers because the parallel sort is built on them; not an
// interface of its own.

#include <cstddef>
#include <utility>

namespace msort::detail {

using Index = std::ptrdiff_t;

// How many of the first k elements of the merge of left[0 .. left_count) and
// right[0 .. right_count) come from the left run; on equal keys the left run's come first.
// A binary search whose steps are arithmetic on each comparison's 0 or 1, not branches on
// it, which random input would mispredict half the time.
template <typename Left, typename Right, typename Less>
Index split_point(Left left, Index left_count, Right right, Index right_count, Index k,
                  const Less& before)
{
    Index low = k > right_count ? k - right_count : 0;
    const Index high = k < left_count ? k : left_count;
    Index length = high - low;
    while (length > 0) {
        // left[i] is among the first k unless right[k - i - 1] comes before it.
        const Index half = length / 2;
        const Index i = low + half;
        const auto among = static_cast<Index>(!before(right[k - i - 1], left[i]));
        low += among * (half + 1);
        length = half + (among * (length - (2 * half) - 1));
    }
    return low;
}

// Merges left[0 .. left_count) and right[0 .. right_count) into out by copies, one element
// a step, the comparison's result picking the element by arithmetic rather than a branch;
// on ties the left run's element comes first. The input is left as it was, so a throwing
// comparison loses nothing.
template <typename Left, typename Right, typename Out, typename Less>
void merge_copying(Left left, Index left_count, Right right, Index right_count, Out out,
                   const Less& before)
{
    Index i = 0;
    Index j = 0;
    while (i < left_count && j < right_count) {
        const auto right_first = static_cast<Index>(before(right[j], left[i]));
        out[i + j] = right_first != 0 ? right[j] : left[i];
        j += right_first;
        i += 1 - right_first;
    }
    for (; i < left_count; ++i) {
        out[i + j] = left[i];
    }
    for (; j < right_count; ++j) {
        out[i + j] = right[j];
    }
}

// The same by moves, one branch a step. Should a comparison or a move throw, the elements
// already moved out go back into the places they left (not necessarily each into its
// own: the order is lost, which a throw allows, but no element is).
template <typename Left, typename Right, typename Out, typename Less>
void merge_moving(Left left, Index left_count, Right right, Index right_count, Out out,
                  const Less& before)
{
    Index i = 0;
    Index j = 0;
    try {
        while (i < left_count && j < right_count) {
            if (before(right[j], left[i])) {
                out[i + j] = std::move(right[j]);
                ++j;
            } else {
                out[i + j] = std::move(left[i]);
                ++i;
            }
        }
        for (; i < left_count; ++i) {
            out[i + j] = std::move(left[i]);
        }
        for (; j < right_count; ++j) {
            out[i + j] = std::move(right[j]);
        }
    } catch (...) {
        // left[0 .. i) and right[0 .. j) were moved to out[0 .. i + j).
        for (Index k = 0; k < i; ++k) {
            left[k] = std::move(out[k]);
        }
        for (Index k = 0; k < j; ++k) {
            right[k] = std::move(out[i + k]);
        }
        throw;
    }
}

}  // namespace msort::detail

#endif
