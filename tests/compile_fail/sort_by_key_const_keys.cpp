// Must not compile: stable_sort_by_key sorts the keys, so they cannot be const.
// Refused in C++17 and C++20 with: the elements are const
#include <merge_sort/stable_sort.h>

#include <vector>

int main()
{
    const std::vector<int> keys = {3, 1, 2};
    std::vector<char> values = {'c', 'a', 'b'};
    msort::stable_sort_by_key(keys.begin(), keys.end(), values.begin());
}
