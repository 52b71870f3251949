// Must not compile: the comparator takes something else than the elements.
// Refused in C++17 and C++20 with: the comparator cannot compare two elements
#include <merge_sort/stable_sort.h>

#include <string>
#include <vector>

int main()
{
    std::vector<int> values = {3, 1, 2};
    msort::stable_sort(values.begin(), values.end(),
                       [](const std::string& a, const std::string& b) { return a < b; });
}
