#ifndef SRC_PATH_CHOICE_H
#define SRC_PATH_CHOICE_H

// Which vector path the sorts take (kernels/paths.h has the paths), and a path's kernel
// for a type and order. The path is chosen once, at the first sort: the fastest this
// processor can run, or the one MSORT_VECTOR_PATH names; then what set_vector_path
// chooses. A sort reads it once, as it starts, and hands it (or its kernel) to each of
// its steps and threads (detail/number_entries.h).

#include <cstddef>

#include <merge_sort/detail/number_entries.h>
#include "kernels/paths.h"

namespace merge_sort_detail {

// "scalar", "neon", "avx2" or "avx512".
MSORT_COMPILED const char* vector_path_name(VectorPath path);

// Whether this build has the path and this processor (and its OS) can run it. The
// scalar path is always available.
MSORT_COMPILED bool vector_path_available(VectorPath path);

// chosen_vector_path(), the path that the sorts that start now take, is declared in
// detail/number_entries.h, for the headers' entries.

// The kernel that sorts T in ORDER on a path; null where the path does not sort T in that
// order, or this processor cannot take it.
template <typename T, Order ORDER>
const MergeKernel<T>* kernel_on(VectorPath path)
{
    return KERNEL_ON_PATH<T, ORDER>[static_cast<std::size_t>(path)]();
}

// msort::detail::sort_numbers on the given path (number_entries.cpp): true when that path
// sorted values[0 .. count) into ORDER (scratch is working space), false, with nothing
// read or written, when it does not sort that type in that order, or declines the values
// (floating point with NaNs, or zeros of both signs). On the scalar path only int32
// ascending is sorted; on a path this processor cannot take, nothing.
template <Order ORDER, typename T>
bool sort_numbers_on_path(VectorPath path, T* values, T* scratch, std::ptrdiff_t count);

// In the builds that the tests link (MSORT_TEST_SEAMS: the build defines it on the tests'
// copies of the library, never on the library it installs), the sorts of numbers name the
// kernel they sorted with, on the sorting thread, for the tests to see that a path asked
// for is the path taken; elsewhere nothing is recorded, and neither function exists.
#if defined(MSORT_TEST_SEAMS)
MSORT_COMPILED void note_numbers_kernel(const char* name);
// The name of the kernel ("scalar", "avx2", "avx512", "neon") that the last sort of
// numbers on this thread sorted with; null when it declined, or before any.
MSORT_COMPILED const char* last_sort_numbers_kernel();
#endif

}  // namespace merge_sort_detail

#endif
