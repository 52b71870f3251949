// Must not compile: a list's iterators are not random-access.
// Refused in C++17 and C++20 with: the iterators must be random-access
#include <merge_sort/stable_sort.h>

#include <list>

int main()
{
    std::list<int> values = {3, 1, 2};
    msort::stable_sort(values.begin(), values.end());
}
