// Must not compile: an argsort with a policy, without <merge_sort/parallel_sort.h>; one
// line names the header.
// Refused in C++17 and C++20 with: the forms with an execution policy first are in
// <merge_sort/parallel_sort.h>
#include <merge_sort/argsort.h>

#include <cstddef>
#include <vector>

namespace {
struct SomePolicy {};
}  // namespace

int main()
{
    std::vector<int> values = {3, 1, 2};
    std::vector<std::size_t> order(3);
    msort::stable_argsort(SomePolicy{}, values.begin(), values.end(), order.begin());
}
