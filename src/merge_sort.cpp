// A top-down merge sort: each range is split at its center, both halves are sorted, then
// merged. The recursion (detail/recursion.h) sorts a range into one array by sorting its
// halves into the other and merging across, so no merge copies back; at the top the
// sorted run is copied once, so that both arrays hold it, as merge_sort promises.
//
// This file is the int32 merge_sort and its steps (int32_steps.h), which the tests reach
// on each path; they are number_steps.h's on the chosen path's kernel (path_choice.h).

// Header-only, this file is included from the end of merge_sort.h, after the declaration
// (src/header_only_merge_sort.h): not again from here, which would make an include cycle.
#if !defined(MSORT_HEADER_ONLY)
#include <merge_sort/merge_sort.h>
#endif

#include <cstdint>

#include "int32_steps.h"
#include "number_steps.h"
#include "path_choice.h"

namespace merge_sort_detail {

namespace int32_sort {

// The int32 ascending kernel of a path, or the scalar one where this processor cannot
// take the path.
inline const MergeKernel<Int32>& int32_kernel_on(VectorPath path)
{
    const MergeKernel<Int32>* const kernel = kernel_on<Int32, Order::ascending>(path);
    return kernel != nullptr ? *kernel : scalar_int32_kernel();
}

// The int32 sort, ascending, leaving the sorted run in both arrays: copied once to
// scratch.
inline void sort_both(const MergeKernel<Int32>& kernel, Int32* values, Int32* scratch, Index first,
                      Index count)
{
    sort_values<Order::ascending>(kernel, values, scratch, first, count);
    copy_values(scratch + first, values + first, count);
}

}  // namespace int32_sort

// On their own, a merge and a range's sort leave their run in both arrays: the merge
// writes scratch, which is then copied back.
MSORT_COMPILED void merge_runs(std::int32_t* values, std::int32_t* scratch, std::int32_t left_pos,
                               std::int32_t right_pos, std::int32_t right_end)
{
    merge_runs_on(chosen_vector_path(), values, scratch, left_pos, right_pos, right_end);
}

MSORT_COMPILED void merge_sort_range(std::int32_t* values, std::int32_t* scratch, std::int32_t left,
                                     std::int32_t right)
{
    if (left < right) {
        int32_sort::sort_both(int32_sort::int32_kernel_on(chosen_vector_path()), values, scratch,
                              left, Index{right} - left + 1);
    }
}

MSORT_COMPILED void merge_sort_on(VectorPath path, std::int32_t* values, std::int32_t* scratch,
                                  std::int32_t count)
{
    if (count >= 2) {
        int32_sort::sort_both(int32_sort::int32_kernel_on(path), values, scratch, 0, count);
    }
}

MSORT_COMPILED void merge_runs_on(VectorPath path, std::int32_t* values, std::int32_t* scratch,
                                  std::int32_t left_pos, std::int32_t right_pos,
                                  std::int32_t right_end)
{
    const Index count = Index{right_end} - left_pos + 1;
    if (count <= 0) {
        return;
    }
    merge_with<Order::ascending>(int32_sort::int32_kernel_on(path), values + left_pos,
                                 scratch + left_pos, right_pos - left_pos, count);
    copy_values(values + left_pos, scratch + left_pos, count);
}

}  // namespace merge_sort_detail

MSORT_COMPILED void merge_sort(std::int32_t* values, std::int32_t* scratch, std::int32_t count)
{
    // Checked here because count - 1 would overflow for the most negative count.
    if (count < 2) {
        return;
    }
    merge_sort_detail::merge_sort_range(values, scratch, 0, count - 1);
}
