#include "merge_sort.h"

#include "merge_sort_detail.h"

namespace merge_sort_detail {

void merge_runs(std::int32_t* values, std::int32_t* scratch, std::int32_t left_pos,
                std::int32_t right_pos, std::int32_t right_end)
{
    const std::int32_t left_end = right_pos - 1;
    std::int32_t pos = left_pos;
    std::int32_t element_count = right_end - left_pos + 1;

    while (left_pos <= left_end && right_pos <= right_end) {
        if (values[left_pos] <= values[right_pos]) {
            scratch[pos++] = values[left_pos++];
        } else {
            scratch[pos++] = values[right_pos++];
        }
    }
    while (left_pos <= left_end) {
        scratch[pos++] = values[left_pos++];
    }
    while (right_pos <= right_end) {
        scratch[pos++] = values[right_pos++];
    }
    for (; element_count > 0; --element_count, --right_end) {
        values[right_end] = scratch[right_end];
    }
}

void merge_sort_range(std::int32_t* values, std::int32_t* scratch, std::int32_t left,
                      std::int32_t right)
{
    if (left >= right) {
        return;
    }
    // Same as (left + right) / 2 for every valid range, without the overflow.
    const std::int32_t center = left + (right - left) / 2;
    merge_sort_range(values, scratch, left, center);
    merge_sort_range(values, scratch, center + 1, right);
    merge_runs(values, scratch, left, center + 1, right);
}

}  // namespace merge_sort_detail

void merge_sort(std::int32_t* values, std::int32_t* scratch, std::int32_t count)
{
    // Checked here because count - 1 would overflow for the most negative count.
    if (count < 2) {
        return;
    }
    merge_sort_detail::merge_sort_range(values, scratch, 0, count - 1);
}
