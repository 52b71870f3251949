#ifndef SRC_INT32_STEPS_H
#define SRC_INT32_STEPS_H

// The steps that the int32 merge_sort (merge_sort.cpp) is built from, each also on a path
// of the caller's choice (path_choice.h has the paths). Not part of the installed
// interface: merge_sort.cpp defines them; the tests and the benchmark check and time
// each step and each path on its own (tests/seams/test_seams.h).

#include <cstdint>

#include <merge_sort/detail/compiled.h>
#include <merge_sort/detail/number_entries.h>

namespace merge_sort_detail {

// Sorts values[left] .. values[right] (inclusive): sorts each half, then merges them.
// The left half gets the extra element of an odd-length range.
MSORT_COMPILED void merge_sort_range(std::int32_t* values, std::int32_t* scratch, std::int32_t left,
                                     std::int32_t right);

// Merges the ascending runs values[left_pos .. right_pos - 1] and
// values[right_pos .. right_end]. Afterwards values[left_pos .. right_end] and
// scratch[left_pos .. right_end] both hold the merged run; on equal values the element
// of the left run comes first. No other element of either array is touched.
MSORT_COMPILED void merge_runs(std::int32_t* values, std::int32_t* scratch, std::int32_t left_pos,
                               std::int32_t right_pos, std::int32_t right_end);

// merge_sort and merge_runs on the given path, which must be available.
MSORT_COMPILED void merge_sort_on(VectorPath path, std::int32_t* values, std::int32_t* scratch,
                                  std::int32_t count);
MSORT_COMPILED void merge_runs_on(VectorPath path, std::int32_t* values, std::int32_t* scratch,
                                  std::int32_t left_pos, std::int32_t right_pos,
                                  std::int32_t right_end);

}  // namespace merge_sort_detail

#endif
