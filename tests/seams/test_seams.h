#ifndef TESTS_SEAMS_TEST_SEAMS_H
#define TESTS_SEAMS_TEST_SEAMS_H

// The tests' and the benchmark's ways into the library, to check and time each path on
// its own: the steps that merge_sort is built from (src/int32_steps.h), the sorts of
// numbers on a path of the caller's choice (src/path_choice.h has the paths), and, in the
// builds that compile it in, the record of the kernel each sort ran on. Part of the test
// tree only: no file of the library includes it, and it is never installed.

#include <cstddef>
#include <cstdint>

#include <merge_sort/detail/number_entries.h>
#include "int32_steps.h"
#include "path_choice.h"

namespace merge_sort_detail {

using msort::detail::Order;

// sort_numbers_on_path (path_choice.h), with the order as an argument.
template <typename T>
bool sort_numbers_on(VectorPath path, T* values, T* scratch, std::ptrdiff_t count, Order order)
{
    static_assert(msort::detail::is_number_type<T>(), "sort_numbers_on takes the number types");
    return order == Order::ascending
               ? sort_numbers_on_path<Order::ascending>(path, values, scratch, count)
               : sort_numbers_on_path<Order::descending>(path, values, scratch, count);
}

// last_sort_numbers_kernel() (path_choice.h), the name of the kernel that the last
// sort_numbers_on or sort_numbers on this thread sorted with, exists only in the copies of
// the library built with MSORT_TEST_SEAMS: a test that reads it links
// merge_sort_internal_seams (CMakeLists.txt), or defines it where it compiles the library
// header-only.

}  // namespace merge_sort_detail

// Header-only (detail/compiled.h): the compiled part, in the test itself; the int32 steps
// above only where merge_sort.h is included too (src/header_only_merge_sort.h).
#if defined(MSORT_HEADER_ONLY)
#include "header_only.h"
#endif

#endif
