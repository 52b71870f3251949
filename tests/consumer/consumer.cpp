// Every form of the library once: merge_sort; msort::stable_sort of records by a member,
// of numbers, of a projection, a std::deque and strings (each taking the kernels by its
// own way in); argsort and sort-by-key; numbers on several threads (so that the build
// must have linked what threads need). Exits 0 only if all come out right. Linked with
// nothing but the package's own (no -ltbb).

#include <merge_sort/argsort.h>
#include <merge_sort/merge_sort.h>
#include <merge_sort/parallel_sort.h>
#include <merge_sort/stable_sort.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

struct Entry {
    int rank;
    std::string name;
};

}  // namespace

int main()
{
    std::array<std::int32_t, 9> values = {5, -3, 9, 0, 5, 2147483647, -2147483647 - 1, 7, 1};
    std::array<std::int32_t, 9> scratch{};
    merge_sort(values.data(), scratch.data(), static_cast<std::int32_t>(values.size()));
    bool sorted = std::is_sorted(values.begin(), values.end()) && values == scratch;

    // Records by a member, equal ranks in their first order; numbers on the kernels' path.
    std::array<Entry, 4> entries = {{{2, "b"}, {1, "a"}, {2, "c"}, {0, "z"}}};
    std::array<Entry, 4> lent{};
    msort::stable_sort(entries.begin(), entries.end(), lent.begin(), std::less<>{}, &Entry::rank);
    sorted = sorted && entries[0].name == "z" && entries[1].name == "a" && entries[2].name == "b" &&
             entries[3].name == "c";
    std::array<long long, 5> numbers = {3, -1, 4, 1, -5};
    const auto end = msort::stable_sort(numbers.begin(), numbers.end(), std::greater<>{});
    sorted = sorted && end == numbers.end() && std::is_sorted(numbers.rbegin(), numbers.rend());

    // A projection, a deque and strings in the allocating form; argsort; sort by key.
    std::vector<int> negated = {3, 1, 2};
    msort::stable_sort(negated.begin(), negated.end(), std::less<>{}, [](int x) { return -x; });
    sorted = sorted && negated == std::vector<int>{3, 2, 1};
    std::deque<int> queue = {4, 2, 9, 2};
    msort::stable_sort(queue.begin(), queue.end());
    sorted = sorted && std::is_sorted(queue.begin(), queue.end());
    std::vector<std::string> words = {"pear", "fig", "apple", "fig"};
    msort::stable_sort(words.begin(), words.end());
    sorted = sorted && std::is_sorted(words.begin(), words.end());
    const std::vector<double> keys = {2.5, -1.0, 2.5, 0.0};
    std::vector<std::size_t> order(keys.size());
    msort::stable_argsort(keys.begin(), keys.end(), order.begin());
    sorted = sorted && order == std::vector<std::size_t>{1, 3, 0, 2};
    std::vector<long> ranks = {30, 10, 20};
    std::vector<std::string> names = {"c", "a", "b"};
    msort::stable_sort_by_key(ranks.begin(), ranks.end(), names.begin());
    sorted = sorted && names == std::vector<std::string>{"a", "b", "c"};

    // Long enough for the threads to start.
    std::vector<std::int32_t> many(100000);
    for (std::size_t i = 0; i < many.size(); ++i) {
        many[i] = static_cast<std::int32_t>((i * 7919) % many.size());
    }
    msort::stable_sort(msort::parallel(2), many.begin(), many.end());
    sorted = sorted && std::is_sorted(many.begin(), many.end());
    std::vector<double> doubles(100000);
    for (std::size_t i = 0; i < doubles.size(); ++i) {
        doubles[i] = static_cast<double>((i * 7919) % 100003);
    }
    msort::stable_sort(msort::parallel(3), doubles.begin(), doubles.end());
    sorted = sorted && std::is_sorted(doubles.begin(), doubles.end());

    std::puts(sorted ? "sorted" : "NOT sorted");
    return sorted ? 0 : 1;
}
