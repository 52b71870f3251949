// The measure for ints.cpp: the same program with std::stable_sort.

#include <algorithm>
#include <cstdio>
#include <vector>

#include "numbers.h"

int main(int argc, char** /*argv*/)
{
    std::vector<int> values = unsorted_numbers<int>(argc);
    std::stable_sort(values.begin(), values.end());
    const bool sorted = std::is_sorted(values.begin(), values.end());
    std::puts(sorted ? "sorted" : "NOT sorted");
    return sorted ? 0 : 1;
}
