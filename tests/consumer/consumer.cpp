// Sorts a few numbers with the installed merge_sort; exits 0 only if they come out right.

#include <merge_sort/merge_sort.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

int main()
{
    std::array<std::int32_t, 9> values = {5, -3, 9, 0, 5, 2147483647, -2147483647 - 1, 7, 1};
    std::array<std::int32_t, 9> scratch{};
    merge_sort(values.data(), scratch.data(), static_cast<std::int32_t>(values.size()));
    const bool sorted = std::is_sorted(values.begin(), values.end()) && values == scratch;
    std::puts(sorted ? "sorted" : "NOT sorted");
    return sorted ? 0 : 1;
}
