// Must not compile: a policy form without <merge_sort/parallel_sort.h>, which has them;
// one line names the header.
// Refused in C++17 and C++20 with: the forms with an execution policy first are in
// <merge_sort/parallel_sort.h>
#include <merge_sort/stable_sort.h>

#include <vector>

namespace {
struct SomePolicy {};
}  // namespace

int main()
{
    std::vector<int> values = {3, 1, 2};
    msort::stable_sort(SomePolicy{}, values.begin(), values.end());
}
