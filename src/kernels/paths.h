#ifndef SRC_KERNELS_PATHS_H
#define SRC_KERNELS_PATHS_H

// The vector paths, made from their list (kernels/path_list.h): the enum VectorPath, which
// indexes the tables; PATHS, each path's name and its check <name>_runs(); and
// KERNEL_ON_PATH, each path's kernel <name>_kernel<T, ORDER>().
//
//   scalar   kernels/scalar.cpp   plain C++, int32 ascending only, for every processor
//   neon     kernels/neon.cpp     AArch64 (every such processor has it)
//   avx2     kernels/avx2.cpp     x86-64 with AVX2
//   avx512   kernels/avx512.cpp   x86-64 with AVX-512 F, BW, VL and DQ
//
// Adding an instruction set takes its operations file, kernels/<name>.cpp (its lanes,
// and its <name>_kernel<T, ORDER>() over the kernels), its line in kernels/path_list.h,
// its <name>_runs() below, and its include in src/header_only.h, which the build checks
// against the list. The build's sources, the tables, the tests and
// msort::available_vector_paths() follow the list.
//
// The vector kernels are one source (kernels/networks.h, kernels/merges.h) over each
// instruction set's operations. The build compiles each vector path's file once for every
// number type and order (kernels/unit.h), and each object defines that one kernel's
// function: a program takes in the objects of the kernels it calls, and no others.

#include <cstddef>
#include <iterator>
#include <type_traits>

#include "contract.h"

#include "path_list.h"
#include "platform.h"
#if MERGE_SORT_X86
#include "x86_features.h"
#endif

namespace merge_sort_detail {

// The slowest first: the sort takes the last one the processor can run.
#define MSORT_PATH_ENUMERATOR(name) name,
enum class VectorPath { MSORT_VECTOR_PATHS(MSORT_PATH_ENUMERATOR) };
#undef MSORT_PATH_ENUMERATOR

// Whether this build has the path and this processor (and its OS) can run it; asked once.
// One for each path of the list, named <name>_runs.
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
// Each vector path's is defined in its path's object for that type and order; the scalar
// path's below.
#define MSORT_PATH_KERNEL(name)        \
    template <typename T, Order ORDER> \
    const MergeKernel<T>* name##_kernel();
MSORT_VECTOR_PATHS(MSORT_PATH_KERNEL)
#undef MSORT_PATH_KERNEL

// The scalar path's one kernel, int32 ascending, which every processor runs: the int32
// sort's kernel where the path asked for cannot be taken. Compiled once (kernels/scalar.cpp).
MSORT_COMPILED const MergeKernel<Int32>& scalar_int32_kernel();
template <typename T, Order ORDER>
const MergeKernel<T>* scalar_kernel()
{
    if constexpr (std::is_same_v<T, Int32> && ORDER == Order::ascending) {
        return &scalar_int32_kernel();
    } else {
        return nullptr;
    }
}

struct PathRow {
    VectorPath path;
    const char* name;  // as msort::vector_path() and MSORT_VECTOR_PATH give it
    bool (*runs)();
};

#define MSORT_PATH_ROW(name) {VectorPath::name, #name, &name##_runs},
inline constexpr PathRow PATHS[] = {MSORT_VECTOR_PATHS(MSORT_PATH_ROW)};
#undef MSORT_PATH_ROW

// Each path's kernel for T in ORDER, in the table's order.
#define MSORT_PATH_KERNEL_OF(name) &name##_kernel<T, ORDER>,
template <typename T, Order ORDER>
inline constexpr const MergeKernel<T>* (*KERNEL_ON_PATH[])() = {
    MSORT_VECTOR_PATHS(MSORT_PATH_KERNEL_OF)};
#undef MSORT_PATH_KERNEL_OF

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
// The list's first path is the scalar one, the path every processor has: the choice falls
// back to it (path_choice.cpp), and the int32 sort to its kernel.
static_assert(PATHS[0].path == VectorPath::scalar, "the scalar path is the list's first");
static_assert(std::size(KERNEL_ON_PATH<Int32, Order::ascending>) == PATH_COUNT,
              "KERNEL_ON_PATH has one kernel per row of PATHS");

}  // namespace merge_sort_detail

// path_list.h's and platform.h's names are each file's own.
#undef MSORT_VECTOR_PATHS
#undef MERGE_SORT_X86
#undef MERGE_SORT_NEON

#endif
