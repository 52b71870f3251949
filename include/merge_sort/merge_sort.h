#ifndef MERGE_SORT_MERGE_SORT_H
#define MERGE_SORT_MERGE_SORT_H

#include <cstdint>

#include "detail/compiled.h"

// Sorts values[0] .. values[count - 1] into ascending order, stably, by a top-down
// recursive merge sort.
//
// The caller lends `scratch`, at least `count` elements that do not overlap `values`, as
// the sort's working storage; the sort allocates nothing. scratch[k] mirrors values[k]:
// after a sort of two or more elements it holds the same ascending sequence, and no
// element outside the first `count` of either array is read or written.
//
// A count of 1, 0 or less leaves both arrays untouched. The count must not exceed 2^30.
MSORT_COMPILED void merge_sort(std::int32_t* values, std::int32_t* scratch, std::int32_t count);

// Header-only (detail/compiled.h): the compiled part, in this file; merge_sort's own
// definition only here, so that the other headers leave the global name to the program.
#if defined(MSORT_HEADER_ONLY)
#include <merge_sort/src/header_only_merge_sort.h>
#endif

#endif
