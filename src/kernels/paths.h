#ifndef SRC_KERNELS_PATHS_H
#define SRC_KERNELS_PATHS_H

// The vector paths: one row for each instruction set the kernels are written for, in the
// order of VectorPath, which indexes the table. Adding an instruction set is its
// operations file, its row here and its line in the build.
//
//   scalar   kernels/scalar.cpp   plain C++, int32 ascending only, for every processor
//   neon     kernels/neon.cpp     AArch64 (every such processor has it)
//   avx2     kernels/avx2.cpp     x86-64 with AVX2
//   avx512   kernels/avx512.cpp   x86-64 with AVX-512 F, BW, VL and DQ
//
// The vector kernels are one source (kernels/networks.h, kernels/merges.h) over each
// instruction set's operations. The build compiles each vector path's file once for every
// number type and order (kernels/unit.h), and each object defines that one kernel's
// function: a program takes in the objects of the kernels it calls, and no others.

#include <cstddef>
#include <iterator>
#include <type_traits>

#include "contract.h"

#include "platform.h"
#if MERGE_SORT_X86
#include "x86_features.h"
#endif

namespace merge_sort_detail {

// The slowest first: the sort takes the last one the processor can run.
enum class VectorPath { scalar, neon, avx2, avx512 };

// Whether this build has the path and this processor (and its OS) can run it; asked once.
inline bool scalar_runs() { return true; }
inline bool neon_runs()
{
#if MERGE_SORT_NEON
    return true;
#else
    return false;
#endif
}
inline bool avx2_runs()
{
#if MERGE_SORT_X86
    static const bool runs = x86::supports(x86::AVX2, x86::YMM_STATE);
    return runs;
#else
    return false;
#endif
}
inline bool avx512_runs()
{
#if MERGE_SORT_X86
    static const bool runs =
        x86::supports(x86::AVX512F | x86::AVX512DQ | x86::AVX512BW | x86::AVX512VL, x86::ZMM_STATE);
    return runs;
#else
    return false;
#endif
}

// A path's kernel for T in ORDER: null where the path has none, or cannot run here.
// Each is defined in its path's object for that type and order.
template <typename T, Order ORDER>
const MergeKernel<T>* neon_kernel();
template <typename T, Order ORDER>
const MergeKernel<T>* avx2_kernel();
template <typename T, Order ORDER>
const MergeKernel<T>* avx512_kernel();

// The scalar path's one kernel, int32 ascending, which every processor runs: the int32
// sort's kernel where the path asked for cannot be taken.
MSORT_COMPILED const MergeKernel<Int32>& scalar_kernel();
template <typename T, Order ORDER>
const MergeKernel<T>* scalar_kernel_of()
{
    if constexpr (std::is_same_v<T, Int32> && ORDER == Order::ascending) {
        return &scalar_kernel();
    } else {
        return nullptr;
    }
}

struct PathRow {
    VectorPath path;
    const char* name;  // as msort::vector_path() and MSORT_VECTOR_PATH give it
    bool (*runs)();
};

inline constexpr PathRow PATHS[] = {
    {VectorPath::scalar, "scalar", &scalar_runs},
    {VectorPath::neon, "neon", &neon_runs},
    {VectorPath::avx2, "avx2", &avx2_runs},
    {VectorPath::avx512, "avx512", &avx512_runs},
};

// Each path's kernel for T in ORDER, in the table's order.
template <typename T, Order ORDER>
inline constexpr const MergeKernel<T>* (*KERNEL_ON_PATH[])() = {
    &scalar_kernel_of<T, ORDER>, &neon_kernel<T, ORDER>, &avx2_kernel<T, ORDER>,
    &avx512_kernel<T, ORDER>};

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
static_assert(std::size(KERNEL_ON_PATH<Int32, Order::ascending>) == PATH_COUNT,
              "KERNEL_ON_PATH has one kernel per row of PATHS");

}  // namespace merge_sort_detail

// platform.h's names are each file's own.
#undef MERGE_SORT_X86
#undef MERGE_SORT_NEON

#endif
