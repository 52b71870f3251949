// The choice of the vector path, and msort::vector_path()'s family (vector_path.h).

#include <atomic>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <merge_sort/detail/vector_path_entries.h>
#include "path_choice.h"

namespace merge_sort_detail {

MSORT_COMPILED const char* vector_path_name(VectorPath path) { return row_of(path).name; }

MSORT_COMPILED bool vector_path_available(VectorPath path) { return row_of(path).runs(); }

namespace choice {

#if defined(MSORT_TEST_SEAMS)
// The kernel that the last sort of numbers on this thread ran on.
MSORT_COMPILED thread_local const char* last_numbers_kernel = nullptr;
#endif

// The fastest path this processor has: the last available row.
inline VectorPath fastest_path()
{
    for (std::size_t i = PATH_COUNT; i-- > 0;) {
        if (vector_path_available(PATHS[i].path)) {
            return PATHS[i].path;
        }
    }
    return VectorPath::scalar;
}

// The available path of that name, if any.
inline bool path_named(std::string_view name, VectorPath& path)
{
    for (const PathRow& row : PATHS) {
        if (name == row.name && vector_path_available(row.path)) {
            path = row.path;
            return true;
        }
    }
    return false;
}

// The path the sorts take: the fastest, or the one MSORT_VECTOR_PATH names where that is
// available, found at the first call (a thread-safe local static); then what
// set_vector_path chooses.
inline std::atomic<VectorPath>& chosen_path()
{
    static std::atomic<VectorPath> path{[] {
        VectorPath named = VectorPath::scalar;
        // Read once, before any thread of the library's runs: no setenv can race it here.
        const char* const name = std::getenv("MSORT_VECTOR_PATH");  // NOLINT(concurrency-mt-unsafe)
        return name != nullptr && path_named(name, named) ? named : fastest_path();
    }()};
    return path;
}

}  // namespace choice

MSORT_COMPILED VectorPath chosen_vector_path()
{
    return choice::chosen_path().load(std::memory_order_relaxed);
}

#if defined(MSORT_TEST_SEAMS)
MSORT_COMPILED void note_numbers_kernel(const char* name) { choice::last_numbers_kernel = name; }

MSORT_COMPILED const char* last_sort_numbers_kernel() { return choice::last_numbers_kernel; }
#endif

}  // namespace merge_sort_detail

MSORT_COMPILED const char* msort::vector_path() noexcept
{
    return merge_sort_detail::vector_path_name(merge_sort_detail::chosen_vector_path());
}

// The fastest first.
MSORT_COMPILED std::vector<const char*> msort::available_vector_paths()
{
    using merge_sort_detail::PATHS;
    std::vector<const char*> names;
    for (std::size_t i = merge_sort_detail::PATH_COUNT; i-- > 0;) {
        if (merge_sort_detail::vector_path_available(PATHS[i].path)) {
            names.push_back(PATHS[i].name);
        }
    }
    return names;
}

MSORT_COMPILED bool msort::set_vector_path(std::string_view name) noexcept
{
    merge_sort_detail::VectorPath path = merge_sort_detail::VectorPath::scalar;
    if (!merge_sort_detail::choice::path_named(name, path)) {
        return false;
    }
    merge_sort_detail::choice::chosen_path().store(path, std::memory_order_relaxed);
    return true;
}
