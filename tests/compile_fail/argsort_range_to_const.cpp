// Must not compile, in C++20: the positions cannot be written to a const output.
// Refused in C++20 with: the output's elements are const
#include <merge_sort/stable_sort.h>

#include <vector>

int main()
{
    const std::vector<int> values = {3, 1, 2};
    const std::vector<int> positions(values.size());
    msort::stable_argsort(values, positions);
}
