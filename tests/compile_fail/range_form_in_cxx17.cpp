// Must not compile, in C++17: the range forms need C++20, and say so.
// Refused in C++17 with: the range forms need C\+\+20
#include <merge_sort/stable_sort.h>

#include <vector>

int main()
{
    std::vector<int> values = {3, 1, 2};
    msort::stable_sort(values);
}
