#ifndef MERGE_SORT_DETAIL_VECTOR_PATH_ENTRIES_H
#define MERGE_SORT_DETAIL_VECTOR_PATH_ENTRIES_H

// The declarations of vector_path.h's functions (it says what they do), apart from the
// face, so that their definitions (src/path_choice.cpp), header-only, do not include the
// face that includes them.

#include <string_view>
#include <vector>

#include "compiled.h"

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

#endif
