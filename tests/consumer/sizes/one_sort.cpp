// A program that sorts one std::vector of NUMBER ascending, with msort::stable_sort, or with
// std::stable_sort where STD_STABLE_SORT is defined: the measure of what the first costs a
// program in size. Exits 0 only if the numbers came out sorted.

#if !defined(STD_STABLE_SORT)
#include <merge_sort/stable_sort.h>
#endif

#include <algorithm>
#include <cstdio>
#include <vector>

#include "numbers.h"

int main(int argc, char** /*argv*/)
{
    std::vector<NUMBER> values = unsorted_numbers<NUMBER>(argc);
#if defined(STD_STABLE_SORT)
    std::stable_sort(values.begin(), values.end());
#else
    msort::stable_sort(values.begin(), values.end());
#endif
    const bool sorted = std::is_sorted(values.begin(), values.end());
    std::puts(sorted ? "sorted" : "NOT sorted");
    return sorted ? 0 : 1;
}
