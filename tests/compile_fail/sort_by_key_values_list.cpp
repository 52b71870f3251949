// Must not compile: the values are put in order by position, so their iterator must be
// random-access.
// Refused in C++17 and C++20 with: the values' iterator must be random-access
#include <merge_sort/stable_sort.h>

#include <list>
#include <vector>

int main()
{
    std::vector<int> keys = {3, 1, 2};
    std::list<char> values = {'c', 'a', 'b'};
    msort::stable_sort_by_key(keys.begin(), keys.end(), values.begin());
}
