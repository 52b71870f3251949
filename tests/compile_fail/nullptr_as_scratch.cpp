// Must not compile: a literal nullptr has no element type, so it is no scratch (a null
// pointer of the element type is refused at run time instead).
// Refused in C++17 and C++20 with: nullptr is no scratch
#include <merge_sort/stable_sort.h>

#include <vector>

int main()
{
    std::vector<int> values = {3, 1, 2};
    msort::stable_sort(values.data(), values.data() + values.size(), nullptr);
}
