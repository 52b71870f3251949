// Must not compile: the comparator takes non-const references, which the sort cannot
// give it (nor can std::stable_sort); one line says so.
// Refused in C++17 and C++20 with: the comparator takes non-const references
#include <merge_sort/stable_sort.h>

#include <vector>

int main()
{
    std::vector<int> values = {3, 1, 2};
    msort::stable_sort(values.begin(), values.end(), [](int& a, int& b) { return a < b; });
}
