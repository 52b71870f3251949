// Must not compile: the forms with a policy check their arguments as the others do.
// Refused in C++17 and C++20 with: the iterators must be random-access
#include <merge_sort/parallel_sort.h>

#include <list>

int main()
{
    std::list<int> values = {3, 1, 2};
    msort::stable_sort(msort::parallel(2), values.begin(), values.end());
}
