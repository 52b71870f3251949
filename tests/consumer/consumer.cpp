// Sorts a few numbers with merge_sort, a few records and numbers with msort::stable_sort,
// and numbers with it on several threads (so that the build must have linked what threads
// need); exits 0 only if they come out right. Linked with nothing but the package's own
// (no -ltbb).

#include <merge_sort/merge_sort.h>
#include <merge_sort/parallel_sort.h>
#include <merge_sort/stable_sort.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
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
