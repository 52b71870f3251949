// Must not compile: a const vector's iterators cannot write its elements.
// Refused in C++17 and C++20 with: the elements are const
#include <merge_sort/stable_sort.h>

#include <vector>

int main()
{
    const std::vector<int> values = {3, 1, 2};
    msort::stable_sort(values.begin(), values.end());
}
