#ifndef SRC_PATH_CHOICE_H
#define SRC_PATH_CHOICE_H

// Which vector path the sorts take (kernels/paths.h has the paths), and a path's kernel
// for a type and order. The path is chosen once, at the first sort: the fastest this
// processor can run, or the one MSORT_VECTOR_PATH names; then what set_vector_path
// chooses.

#include "kernels/paths.h"

namespace merge_sort_detail {

// "scalar", "neon", "avx2" or "avx512".
const char* vector_path_name(VectorPath path);

// Whether this build has the path and this processor (and its OS) can run it. The
// scalar path is always available.
bool vector_path_available(VectorPath path);

// The path that the sorts take.
VectorPath chosen_vector_path();

// The kernel that sorts T in `order` on a path; null where the path does not sort T in
// that order, or this processor cannot take it.
template <typename T>
const MergeKernel<T>* kernel_on(VectorPath path, Order order)
{
    const KernelSet* const set = row_of(path).kernels();
    return set != nullptr ? kernel_in<T>(*set, order) : nullptr;
}

// The int32 ascending kernel of a path, or the scalar one where this processor cannot
// take the path.
const MergeKernel<Int32>& int32_kernel_on(VectorPath path);

}  // namespace merge_sort_detail

#endif
