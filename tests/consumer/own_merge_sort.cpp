// A header-only program with a merge_sort of its own: the global
// merge_sort(std::int32_t*, std::int32_t*, std::int32_t) is the library's only where
// merge_sort.h is included, so a file that includes only stable_sort.h (or, with
// OWN_MERGE_SORT_PARALLEL, only parallel_sort.h) may define it. Its sorts reach every
// part of the library those headers compile in, so that check_global_names.cmake finds
// each global name they would define. Exits 0 only if the program's own merge_sort ran
// and the library's sorts came out right.

#if defined(OWN_MERGE_SORT_PARALLEL)
#include <merge_sort/parallel_sort.h>
#else
#include <merge_sort/stable_sort.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Numbers of type T, (i * 7919) mod n: many of them, in no order.
template <typename T>
std::vector<T> scrambled(std::size_t count)
{
    std::vector<T> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = static_cast<T>((i * 7919) % count);
    }
    return values;
}

// Numbers that the kernels sort, in an order, and with the parallel header on threads.
// Each type and order compiles the whole library's path for it: two of them, an integer
// ascending and a floating point descending, reach every kind of code at a third of the
// compile time of every type, and under half its memory.
template <typename T, typename Compare>
bool sorts_numbers(Compare compare)
{
    std::vector<T> values = scrambled<T>(5000);
    msort::stable_sort(values.begin(), values.end(), compare);
    bool sorted = std::is_sorted(values.begin(), values.end(), compare);
#if defined(OWN_MERGE_SORT_PARALLEL)
    std::vector<T> many = scrambled<T>(100000);
    msort::stable_sort(msort::parallel(2), many.begin(), many.end(), compare);
    sorted = sorted && std::is_sorted(many.begin(), many.end(), compare);
#endif
    return sorted;
}

}  // namespace

// The program's own merge_sort, not a sort at all: it marks the first element of both
// arrays.
void merge_sort(std::int32_t* values, std::int32_t* scratch, std::int32_t count)
{
    if (count > 0) {
        values[0] = -1;
        scratch[0] = -1;
    }
}

int main()
{
    std::vector<std::int32_t> values = {3, 1, 2};
    std::vector<std::int32_t> scratch(values.size());
    merge_sort(values.data(), scratch.data(), static_cast<std::int32_t>(values.size()));
    bool right = values == std::vector<std::int32_t>{-1, 1, 2} && scratch[0] == -1;

    right = right && sorts_numbers<std::int32_t>(std::less<>{}) &&
            sorts_numbers<double>(std::greater<>{});
    // Strings, which the kernels do not sort: the template merges.
    std::vector<std::string> words = {"pear", "fig", "apple", "fig"};
    msort::stable_sort(words.begin(), words.end());
    right = right && std::is_sorted(words.begin(), words.end());

    std::puts(right ? "own merge_sort kept" : "WRONG");
    return right ? 0 : 1;
}
