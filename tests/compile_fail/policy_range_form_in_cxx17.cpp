// Must not compile, in C++17: the range forms with a policy need C++20 as well.
// Refused in C++17 with: the range forms need C\+\+20
#include <merge_sort/parallel_sort.h>

#include <vector>

int main()
{
    std::vector<int> values = {3, 1, 2};
    std::vector<int> scratch(3);
    msort::stable_sort(msort::parallel(2), values, scratch);
}
