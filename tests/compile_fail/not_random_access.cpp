// Must not compile: a list's iterators are not random-access. The error should name the
// requirement that fails (random_access_range).
#include <merge_sort/stable_sort.h>

#include <list>

int main()
{
    std::list<int> values = {3, 1, 2};
    msort::stable_sort(values);
}
