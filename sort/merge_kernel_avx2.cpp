// The AVX2 kernel. Not written yet.

#include "merge_kernel.h"

namespace merge_sort_detail {

const MergeKernel* avx2_kernel()
{
    return nullptr;
}

}  // namespace merge_sort_detail
