// Half of a program built with the header-only target: this file and header_only_b.cpp
// both sort ints and doubles, so that each kernel they call is compiled in both; the
// program links, without the library, only if every such definition may be met twice.

#include <merge_sort/stable_sort.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "numbers.h"

std::vector<int> sorted_in_b(int seed);

int main(int argc, char** /*argv*/)
{
    std::vector<int> ints = unsorted_numbers<int>(argc);
    std::vector<int> expected = ints;
    std::stable_sort(expected.begin(), expected.end());
    msort::stable_sort(ints.begin(), ints.end());
    std::vector<double> doubles = unsorted_numbers<double>(argc);
    msort::stable_sort(doubles.begin(), doubles.end(), std::greater<>{});
    const bool sorted = ints == expected && sorted_in_b(argc) == expected &&
                        std::is_sorted(doubles.rbegin(), doubles.rend());
    std::puts(sorted ? "sorted" : "NOT sorted");
    return sorted ? 0 : 1;
}
