// Must not compile, in C++20: nullptr where the scratch range goes.
// Refused in C++20 with: nullptr is no scratch
#include <merge_sort/stable_sort.h>

#include <vector>

int main()
{
    std::vector<int> values = {3, 1, 2};
    msort::stable_sort(values, nullptr);
}
