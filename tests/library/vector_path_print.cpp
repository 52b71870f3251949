// Prints the vector path that the sorts take, after one sort: for the tests of
// MSORT_VECTOR_PATH, which is read at the first sort.
#include <merge_sort/merge_sort.h>
#include <merge_sort/vector_path.h>

#include <cstdint>
#include <cstdio>

int main()
{
    std::int32_t values[] = {2, 1};
    std::int32_t scratch[2] = {};
    merge_sort(values, scratch, 2);
    std::printf("%s\n", msort::vector_path());
    return values[0] == 1 ? 0 : 1;
}
