#ifndef VECTOR_PATHS_H
#define VECTOR_PATHS_H

// The vector paths the tests run the sort on: every one this build has and this
// processor can take, the scalar one first and the fastest last.

#include <vector>

#include "test_seams.h"

inline std::vector<merge_sort_detail::VectorPath> available_paths()
{
    std::vector<merge_sort_detail::VectorPath> paths;
    for (const merge_sort_detail::PathRow& row : merge_sort_detail::PATHS) {
        if (merge_sort_detail::vector_path_available(row.path)) {
            paths.push_back(row.path);
        }
    }
    return paths;
}

#endif
