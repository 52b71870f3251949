// Must not compile: stable_sort_by_key puts the values in the keys' order, so they cannot
// be const.
// Refused in C++17 and C++20 with: the values are const
#include <merge_sort/stable_sort.h>

#include <vector>

int main()
{
    std::vector<int> keys = {3, 1, 2};
    const std::vector<char> values = {'c', 'a', 'b'};
    msort::stable_sort_by_key(keys.begin(), keys.end(), values.begin());
}
