#ifndef SRC_HEADER_ONLY_H
#define SRC_HEADER_ONLY_H

// The compiled part in the program's own files (include/merge_sort/detail/compiled.h): every
// source of the library but the parallel sort's (header_only_parallel.h) and the int32
// merge_sort's (header_only_merge_sort.h), included at the end of vector_path.h and
// stable_sort.h, where every header they need is complete. Installed with the headers, as
// include/merge_sort/src/; the library's build compiles the same files each on its own.
// The vector paths' files are those of kernels/path_list.h, each kernels/<name>.cpp: the
// build checks that this list includes exactly them (cmake/sort_library.cmake).

// NOLINTBEGIN(bugprone-suspicious-include): the library's sources, on purpose

#include "float_mode.cpp"
#include "kernels/avx2.cpp"
#include "kernels/avx512.cpp"
#include "kernels/copy.cpp"
#include "kernels/neon.cpp"
#include "kernels/scalar.cpp"
#include "number_entries.cpp"
#include "path_choice.cpp"

// NOLINTEND(bugprone-suspicious-include)

#endif
