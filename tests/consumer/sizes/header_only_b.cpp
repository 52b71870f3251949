// The other half of the header-only program (header_only_a.cpp): the same types, sorted
// again, and the int32 merge_sort.

#include <merge_sort/merge_sort.h>
#include <merge_sort/stable_sort.h>

#include <cstdint>
#include <vector>

#include "numbers.h"

std::vector<int> sorted_in_b(int seed)
{
    std::vector<int> ints = unsorted_numbers<int>(seed);
    msort::stable_sort(ints.begin(), ints.end());
    std::vector<double> doubles = unsorted_numbers<double>(seed);
    msort::stable_sort(doubles.begin(), doubles.end(), std::greater<>{});
    std::vector<std::int32_t> more = unsorted_numbers<std::int32_t>(seed);
    std::vector<std::int32_t> scratch(more.size());
    merge_sort(more.data(), scratch.data(), static_cast<std::int32_t>(more.size()));
    return more == ints ? ints : std::vector<int>{};
}
