// Must not compile, in C++20: a const vector's elements cannot be sorted.
// Refused in C++20 with: the range's elements are const
#include <merge_sort/stable_sort.h>

#include <vector>

int main()
{
    const std::vector<int> values = {3, 1, 2};
    msort::stable_sort(values);
}
