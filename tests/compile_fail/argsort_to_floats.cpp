// Must not compile: stable_argsort writes positions, which a float output cannot hold.
// Refused in C++17 and C++20 with: the output's value type must be an integer type
#include <merge_sort/stable_sort.h>

#include <vector>

int main()
{
    const std::vector<int> values = {3, 1, 2};
    std::vector<float> positions(values.size());
    msort::stable_argsort(values.begin(), values.end(), positions.begin());
}
