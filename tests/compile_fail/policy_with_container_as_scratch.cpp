// Must not compile: a container where the scratch iterator goes, after a policy.
// Refused in C++17 and C++20 with: a container where the scratch iterator goes
#include <merge_sort/parallel_sort.h>

#include <vector>

int main()
{
    std::vector<int> values = {3, 1, 2};
    std::vector<int> scratch(3);
    msort::stable_sort(msort::parallel(2), values.begin(), values.end(), scratch);
}
