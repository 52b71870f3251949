// Must not compile: stable_argsort takes random-access iterators, as the sort does.
// Refused in C++17 and C++20 with: the iterators must be random-access
#include <merge_sort/stable_sort.h>

#include <list>
#include <vector>

int main()
{
    const std::list<int> values = {3, 1, 2};
    std::vector<int> positions(values.size());
    msort::stable_argsort(values.begin(), values.end(), positions.begin());
}
