#ifndef MERGE_SORT_DETAIL_RECURSION_H
#define MERGE_SORT_DETAIL_RECURSION_H

// The recursion of the merge sort, written once for every caller: the int32 merge_sort
// with its kernels, and msort::stable_sort with its template merges.
// The parallel sort (parallel_sort.h) runs it too, with steps that plan instead of sort.
//
// A range is split at its center, the left half getting the extra element of an odd
// length; both halves are sorted, then merged. The steps are done with alternating
// buffers: a range is sorted "into" one of the two arrays by sorting its halves into
// the other one and merging across, so no merge copies its run back. Ranges of up to
// short_range() elements are sorted whole by one call.
//
// What the Steps type provides (the arrays are its own; positions are indices into both,
// which mirror each other index for index):
//   static constexpr bool MAY_THROW      whether a step can throw
//   Index short_range() const            at least 1
//   void sort_short(first, count, into_scratch)
//       sorts the elements at values[first .. first + count), count <= short_range()
//       (and at least 2 where short_range() is 3 or more), into values or scratch over
//       the same positions
//   void merge(first, left_count, count, into_scratch)
//       merges the halves that lie in the other array into values or scratch
//   void return_to_values(first, count)
//       moves scratch[first .. first + count) to values, while unwinding (MAY_THROW only)
//
// When MAY_THROW: a step that throws leaves the elements of its range all in the array
// they were read from (sort_short: values; merge: the halves' array), each exactly
// once. The recursion then moves whatever lies in scratch back, so that when the
// exception leaves sort_into, every element of the range is in values.

#include <cstddef>

#include "config.h"

namespace msort::detail {

// The length of a range's left half: its center split, the left half getting the extra
// element of an odd length (the same center as (left + right) / 2 over inclusive bounds).
// Every split of the sort is this one.
constexpr Index left_half(Index count) { return count - (count / 2); }

template <typename Steps>
void sort_into(Steps& steps, Index first, Index count, bool into_scratch)
{
    if (count <= steps.short_range()) {
        steps.sort_short(first, count, into_scratch);
        return;
    }
    const Index left_count = left_half(count);
    const Index right_first = first + left_count;
    const Index right_count = count - left_count;
    if constexpr (Steps::MAY_THROW) {
        // The halves go into scratch when the range goes into values, and the other way.
        sort_into(steps, first, left_count, !into_scratch);
        try {
            sort_into(steps, right_first, right_count, !into_scratch);
        } catch (...) {
            if (!into_scratch) {
                steps.return_to_values(first, left_count);
            }
            throw;
        }
        try {
            steps.merge(first, left_count, count, into_scratch);
        } catch (...) {
            if (!into_scratch) {
                steps.return_to_values(first, count);
            }
            throw;
        }
    } else {
        sort_into(steps, first, left_count, !into_scratch);
        sort_into(steps, right_first, right_count, !into_scratch);
        steps.merge(first, left_count, count, into_scratch);
    }
}

}  // namespace msort::detail

#endif
