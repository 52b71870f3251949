// Must not compile: the scratch's elements are not the range's. The error should name
// the requirement that fails (scratch_for).
#include <merge_sort/stable_sort.h>

#include <cstdint>
#include <vector>

int main()
{
    std::vector<std::int32_t> values(3);
    std::vector<std::int64_t> scratch(3);
    msort::stable_sort(values, scratch);
}
