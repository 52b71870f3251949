#ifndef SRC_PATH_CHOICE_H
#define SRC_PATH_CHOICE_H

// Which vector path the sorts take (kernels/paths.h has the paths), and a path's kernel
// for a type and order. The path is chosen once, at the first sort: the fastest this
// processor can run, or the one MSORT_VECTOR_PATH names; then what set_vector_path
// chooses. A sort reads it once, as it starts, and hands it (or its kernel) to each of
// its steps and threads (detail/number_entries.h).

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

// The sorts of numbers name the kernel they sorted with here, for the tests to see that
// a path asked for is the path taken (test_seams.h reads it).
MSORT_COMPILED void note_numbers_kernel(const char* name);

}  // namespace merge_sort_detail

#endif
