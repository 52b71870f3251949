#ifndef MERGE_SORT_DETAIL_H
#define MERGE_SORT_DETAIL_H

// The two steps that merge_sort is built from. They are not part of the installed
// interface; the tests call them to check each merge on its own.

#include <cstdint>

namespace merge_sort_detail {

// Sorts values[left] .. values[right] (inclusive): sorts each half, then merges them.
// The left half gets the extra element of an odd-length range.
void merge_sort_range(std::int32_t* values, std::int32_t* scratch, std::int32_t left,
                      std::int32_t right);

// Merges the ascending runs values[left_pos .. right_pos - 1] and
// values[right_pos .. right_end]. Afterwards values[left_pos .. right_end] and
// scratch[left_pos .. right_end] both hold the merged run; on equal values the element
// of the left run comes first. No other element of either array is touched.
void merge_runs(std::int32_t* values, std::int32_t* scratch, std::int32_t left_pos,
                std::int32_t right_pos, std::int32_t right_end);

}  // namespace merge_sort_detail

#endif
