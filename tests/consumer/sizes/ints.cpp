// One std::vector<int> sorted ascending: what that costs a program in size.

#include <merge_sort/stable_sort.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "numbers.h"

int main(int argc, char** /*argv*/)
{
    std::vector<int> values = unsorted_numbers<int>(argc);
    msort::stable_sort(values.begin(), values.end());
    const bool sorted = std::is_sorted(values.begin(), values.end());
    std::puts(sorted ? "sorted" : "NOT sorted");
    return sorted ? 0 : 1;
}
