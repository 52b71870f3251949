#ifndef SRC_HEADER_ONLY_MERGE_SORT_H
#define SRC_HEADER_ONLY_MERGE_SORT_H

// The int32 merge_sort's compiled part in the program's own files, header-only
// (header_only.h has the rest), included at the end of merge_sort.h alone: merge_sort is
// the one global name of the library, so a program that includes only the other headers
// keeps that name to itself.

#include "header_only.h"

// NOLINTBEGIN(bugprone-suspicious-include): the library's source, on purpose

#include "merge_sort.cpp"

// NOLINTEND(bugprone-suspicious-include)

#endif
