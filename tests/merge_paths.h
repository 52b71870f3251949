#ifndef MERGE_PATHS_H
#define MERGE_PATHS_H

// The merge paths the tests run the sort on: every one this build has and this
// processor can take, the scalar one first.

#include <vector>

#include "test_seams.h"

inline std::vector<merge_sort_detail::MergePath> available_paths()
{
    using merge_sort_detail::MergePath;
    std::vector<MergePath> paths;
    for (const MergePath path :
         {MergePath::scalar, MergePath::avx2, MergePath::avx512, MergePath::neon}) {
        if (merge_sort_detail::merge_path_available(path)) {
            paths.push_back(path);
        }
    }
    return paths;
}

#endif
