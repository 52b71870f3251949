// The NEON kernel, for AArch64. Not written yet: off AArch64, and until then, there is none.

#include "merge_kernel.h"

namespace merge_sort_detail {

const MergeKernel* neon_kernel() { return nullptr; }

}  // namespace merge_sort_detail
