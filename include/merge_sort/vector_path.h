#ifndef MERGE_SORT_VECTOR_PATH_H
#define MERGE_SORT_VECTOR_PATH_H

// Which vector path the library's kernels take on this machine, and how to choose one.
//
// The compiled library holds its kernels for several instruction sets. At the first sort
// it takes the fastest that the processor and its OS can run:
//   "avx512"  x86-64 with AVX-512 F, BW, VL and DQ
//   "avx2"    x86-64 with AVX2
//   "neon"    AArch64
//   "scalar"  any processor (int32 ascending only; every other sort then takes the
//             template merges)
// Every path gives the same bytes; they differ in speed only.
//
// To take another, name it in the environment variable MSORT_VECTOR_PATH (read once, at
// the first sort), or call set_vector_path. A name that is no available path is ignored
// there, and refused here. Each sort keeps the path it started with.

// The functions (declared in detail/vector_path_entries.h, which says more of each):
//   const char* msort::vector_path() noexcept                the path the sorts take now
//   std::vector<const char*> msort::available_vector_paths() every path this build has and
//                                                            this processor runs, fastest first
//   bool msort::set_vector_path(std::string_view) noexcept   take the named one from now on

#include "detail/vector_path_entries.h"

// Header-only (detail/compiled.h): the compiled part, in this file.
#if defined(MSORT_HEADER_ONLY)
#include <merge_sort/src/header_only.h>
#endif

#endif
