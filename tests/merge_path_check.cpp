// A plain program, for builds that have no GoogleTest (the Windows one, run under Wine):
// prints the merge path the sort takes, then sorts arrays of several lengths on every
// available path and checks each against std::stable_sort. Exits with 0 when all agree.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include <merge_sort/merge_sort.h>
#include "merge_sort_detail.h"

int main()
{
    using merge_sort_detail::MergePath;
    std::printf("merge path: %s\n",
                merge_sort_detail::merge_path_name(merge_sort_detail::chosen_merge_path()));

    std::mt19937 random(2024);
    int failures = 0;
    for (const MergePath path : {MergePath::scalar, MergePath::avx2, MergePath::neon}) {
        if (!merge_sort_detail::merge_path_available(path)) {
            continue;
        }
        for (const std::int32_t count : {2, 10, 33, 65, 100, 1000, 4097, 100003}) {
            std::vector<std::int32_t> values(static_cast<std::size_t>(count));
            for (std::int32_t& value : values) {
                value = static_cast<std::int32_t>(random());
            }
            std::vector<std::int32_t> expected = values;
            std::stable_sort(expected.begin(), expected.end());
            std::vector<std::int32_t> scratch(values.size());
            merge_sort_detail::merge_sort_on(path, values.data(), scratch.data(), count);
            if (values != expected || scratch != expected) {
                std::printf("%s path: wrong result for %d elements\n",
                            merge_sort_detail::merge_path_name(path), count);
                ++failures;
            }
        }
        std::printf("%s path: checked\n", merge_sort_detail::merge_path_name(path));
    }
    // The public entry point takes the chosen path.
    std::vector<std::int32_t> values = {5, -1, 3, 3, 0};
    std::vector<std::int32_t> scratch(values.size());
    merge_sort(values.data(), scratch.data(), static_cast<std::int32_t>(values.size()));
    if (values != std::vector<std::int32_t>{-1, 0, 3, 3, 5}) {
        std::printf("merge_sort: wrong result\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
