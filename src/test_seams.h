#ifndef SRC_TEST_SEAMS_H
#define SRC_TEST_SEAMS_H

// The steps that merge_sort is built from, and the sorts on a path of the caller's choice
// (path_choice.h has the paths). Not part of the installed interface: the tests and the
// benchmark use them to check and time each path on its own.

#include <cstddef>
#include <cstdint>

#include <merge_sort/detail/number_entries.h>
#include "path_choice.h"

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

// msort::detail::sort_numbers on the given path: true when that path sorted
// values[0 .. count) into `order` (scratch is working space), false, with nothing read
// or written, when it does not sort that type in that order, or declines the values
// (floating point with NaNs, or zeros of both signs). On the scalar path only int32
// ascending is sorted; on a path this processor cannot take, nothing.
using msort::detail::Order;
template <Order ORDER, typename T>
bool sort_numbers_on_path(VectorPath path, T* values, T* scratch, std::ptrdiff_t count);

template <typename T>
bool sort_numbers_on(VectorPath path, T* values, T* scratch, std::ptrdiff_t count, Order order)
{
    static_assert(msort::detail::is_number_type<T>(), "sort_numbers_on takes the number types");
    return order == Order::ascending
               ? sort_numbers_on_path<Order::ascending>(path, values, scratch, count)
               : sort_numbers_on_path<Order::descending>(path, values, scratch, count);
}

// The name of the kernel ("scalar", "avx2", "avx512", "neon") that the last sort_numbers_on or
// sort_numbers on this thread sorted with; null when it declined, or before any.
MSORT_COMPILED const char* last_sort_numbers_kernel();

}  // namespace merge_sort_detail

// Header-only (detail/compiled.h): the compiled part, in the test itself; the int32 steps
// above only where merge_sort.h is included too (src/header_only_merge_sort.h).
#if defined(MSORT_HEADER_ONLY)
#include "header_only.h"
#endif

#endif
