// Must not compile, in C++17: the range forms of stable_sort_by_key need C++20, and say so.
// Refused in C++17 with: the range forms need C\+\+20
#include <merge_sort/stable_sort.h>

#include <vector>

int main()
{
    std::vector<int> keys = {3, 1, 2};
    std::vector<char> values = {'c', 'a', 'b'};
    msort::stable_sort_by_key(keys, values);
}
