// Must not compile, in C++20: a list is not a random-access range.
// Refused in C++20 with: the range must be random-access
#include <merge_sort/stable_sort.h>

#include <list>

int main()
{
    std::list<int> values = {3, 1, 2};
    msort::stable_sort(values);
}
