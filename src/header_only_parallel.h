#ifndef SRC_HEADER_ONLY_PARALLEL_H
#define SRC_HEADER_ONLY_PARALLEL_H

// The parallel sort's compiled part in the program's own files, header-only
// (header_only.h has the rest), included at the end of parallel_sort.h.

#include "header_only.h"

// NOLINTBEGIN(bugprone-suspicious-include): the library's source, on purpose

#include "parallel_entries.cpp"

// NOLINTEND(bugprone-suspicious-include)

#endif
