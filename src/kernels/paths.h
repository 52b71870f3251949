#ifndef SRC_KERNELS_PATHS_H
#define SRC_KERNELS_PATHS_H

// The vector paths: one row for each instruction set the kernels are written for, in the
// order of VectorPath, which indexes the table. A path's kernels come from its file in
// kernels/ (null where the build has not compiled them or the processor or the OS cannot
// run them). Adding an instruction set is its operations file, its row here and its
// line in the build.
//
//   scalar   kernels/scalar.cpp   plain C++, int32 ascending only, for every processor
//   neon     kernels/neon.cpp     AArch64 (every such processor has it)
//   avx2     kernels/avx2.cpp     x86-64 with AVX2
//   avx512   kernels/avx512.cpp   x86-64 with AVX-512 F, BW, VL and DQ
//
// The vector kernels are one source (kernels/networks.h, kernels/merges.h) over each
// instruction set's operations.

#include <cstddef>
#include <iterator>

#include "contract.h"

namespace merge_sort_detail {

// The slowest first: the sort takes the last one the processor can run.
enum class VectorPath { scalar, neon, avx2, avx512 };

const KernelSet* scalar_kernels();
// The scalar path's one kernel, int32 ascending, which every processor runs: the int32
// sort's kernel where the path asked for cannot be taken.
const MergeKernel<Int32>& scalar_kernel();
const KernelSet* neon_kernels();
const KernelSet* avx2_kernels();
const KernelSet* avx512_kernels();

struct PathRow {
    VectorPath path;
    const char* name;  // as msort::vector_path() and MSORT_VECTOR_PATH give it
    const KernelSet* (*kernels)();
};

inline constexpr PathRow PATHS[] = {
    {VectorPath::scalar, "scalar", &scalar_kernels},
    {VectorPath::neon, "neon", &neon_kernels},
    {VectorPath::avx2, "avx2", &avx2_kernels},
    {VectorPath::avx512, "avx512", &avx512_kernels},
};

inline constexpr std::size_t PATH_COUNT = std::size(PATHS);

constexpr const PathRow& row_of(VectorPath path) { return PATHS[static_cast<std::size_t>(path)]; }

constexpr bool rows_in_order()
{
    for (std::size_t i = 0; i < PATH_COUNT; ++i) {
        if (static_cast<std::size_t>(PATHS[i].path) != i) {
            return false;
        }
    }
    return true;
}
static_assert(rows_in_order(), "PATHS has one row per VectorPath, in its order");

}  // namespace merge_sort_detail

#endif
