// Must not compile: the scratch iterator's elements are not the range's.
// Refused in C++17 and C++20 with: the scratch must have the elements' value type
#include <merge_sort/stable_sort.h>

#include <cstdint>
#include <vector>

int main()
{
    std::vector<std::int32_t> values(3);
    std::vector<std::int64_t> scratch(3);
    msort::stable_sort(values.begin(), values.end(), scratch.begin());
}
