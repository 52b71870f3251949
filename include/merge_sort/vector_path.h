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

#include <string_view>
#include <vector>

#include "detail/compiled.h"

namespace msort {

// The path that the sorts take now: "avx512", "avx2", "neon" or "scalar".
MSORT_COMPILED const char* vector_path() noexcept;

// Every path that this build has and this processor can run, the fastest first; "scalar"
// is always there, last.
MSORT_COMPILED std::vector<const char*> available_vector_paths();

// Makes every sort that starts from now on take the named path. False, changing nothing,
// where the name is not among available_vector_paths(). A sort reads the path once, as it
// starts, and keeps it to its end on every thread it runs on: a call while sorts run on
// other threads changes none of those under way.
MSORT_COMPILED bool set_vector_path(std::string_view name) noexcept;

}  // namespace msort

// Header-only (detail/compiled.h): the compiled part, in this file.
#if defined(MSORT_HEADER_ONLY)
#include <merge_sort/src/header_only.h>
#endif

#endif
