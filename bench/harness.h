#ifndef BENCH_HARNESS_H
#define BENCH_HARNESS_H

// What the benchmark's files share: the peers' headers, the timing of one sort over
// samples of its input, and the typed sorts' registration and ratio tables (for every
// element type but the int32 of merge_sort_bench.cpp's own rows).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#if MERGE_SORT_BENCH_HAVE_BOOST_SPINSORT
#include <boost/sort/spinsort/spinsort.hpp>
#endif
#if MERGE_SORT_BENCH_HAVE_BOOST_FLAT_STABLE_SORT
#include <boost/sort/flat_stable_sort/flat_stable_sort.hpp>
#endif
#if MERGE_SORT_BENCH_HAVE_BOOST_PDQSORT
#include <boost/sort/pdqsort/pdqsort.hpp>
#endif
#if MERGE_SORT_BENCH_HAVE_BOOST_SPREADSORT
#include <boost/sort/spreadsort/spreadsort.hpp>
#endif
#if MERGE_SORT_BENCH_HAVE_HWY_VQSORT
#include <hwy/contrib/sort/vqsort.h>
#endif

#include <merge_sort/merge_sort.h>
#include <merge_sort/stable_sort.h>

namespace bench {

#if MERGE_SORT_BENCH_HAVE_HWY_VQSORT
// One sorter for the whole run: it holds a buffer that it allocates once, when made.
inline const hwy::Sorter& vqsorter()
{
    static const hwy::Sorter sorter;
    return sorter;
}
#endif

inline const std::size_t SIZES[] = {1000, 10000, 100000, 1000000, 10000000};

// Several different inputs of each kind, taken in turn: on one input sorted over and
// over, a branch predictor learns the comparisons of a small array by heart, and the
// branchy sorts would look faster than they are.
template <typename Make>
auto make_samples_of(Make make, std::size_t count)
{
    constexpr std::size_t ELEMENTS_IN_SAMPLES = std::size_t{1} << 21;
    const std::size_t samples = std::clamp<std::size_t>(ELEMENTS_IN_SAMPLES / count, 1, 1024);
    std::vector<decltype(make(count, 1U))> all;
    for (unsigned seed = 1; seed <= samples; ++seed) {
        all.push_back(make(count, seed));
    }
    return all;
}
// Each iteration copies the next sample into place untimed, then times the sort alone.
template <typename T, typename SortCall>
void run_sort(benchmark::State& state, const std::vector<std::vector<T>>& samples, T* values,
              SortCall sort)
{
    std::size_t next = 0;
    for (auto _ : state) {
        const std::vector<T>& input = samples[next];
        next = next + 1 == samples.size() ? 0 : next + 1;
        std::copy(input.begin(), input.end(), values);
        const auto start = std::chrono::steady_clock::now();
        sort();
        const auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(values);
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(samples[0].size()));
}

inline void configure(benchmark::internal::Benchmark* benchmark)
{
    benchmark->UseManualTime()->Unit(benchmark::kMicrosecond);
}

// ---------------------------------------------------------------------------------------
// Other element types. msort::stable_sort, the library's sort for any type, against the
// same peers on int64, double, a 16-byte record sorted by its key, and strings; and, for
// each number type it hands to the compiled kernels, in both orders, against its own
// template merge (forced by a comparator it does not recognise), std::sort and vqsort.
// Named group/input/size/sort, the group being the element type, with "_descending"
// after it for the descending order: e.g. "int64/random/1000000/msort::stable_sort",
// "float_descending/random/1000000/template_merge". Every group prints a ratio table
// of its own at the end, again over std::stable_sort on the same input and size.

// The record: sorted by key, the payload riding along (its index in the input, so that
// equal keys differ).
struct Record {
    std::int64_t key;
    std::int64_t payload;
};

struct RecordKeyLess {
    bool operator()(const Record& a, const Record& b) const { return a.key < b.key; }
};

// How the peers compare each type in ascending order.
template <typename T>
using AscendingLess = std::conditional_t<std::is_same_v<T, Record>, RecordKeyLess, std::less<>>;

template <typename T>
T random_value(std::mt19937_64& random)
{
    if constexpr (std::is_same_v<T, Record>) {
        return Record{static_cast<std::int64_t>(random()), 0};
    } else if constexpr (std::is_same_v<T, std::string>) {
        // 8 to 32 letters.
        static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        std::string text(8 + random() % 25, ' ');
        for (char& letter : text) {
            letter = LETTERS[random() % (sizeof LETTERS - 1)];
        }
        return text;
    } else if constexpr (std::is_floating_point_v<T>) {
        // Both signs, no zero in practice: the kernels' case.
        return std::uniform_real_distribution<T>(T(-1e6), T(1e6))(random);
    } else {
        return static_cast<T>(random());
    }
}

template <typename T>
std::vector<T> random_of(std::size_t count, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::vector<T> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(random_value<T>(random));
        if constexpr (std::is_same_v<T, Record>) {
            values.back().payload = static_cast<std::int64_t>(i);
        }
    }
    return values;
}

template <typename T>
std::vector<T> sorted_of(std::size_t count, unsigned seed)
{
    std::vector<T> values = random_of<T>(count, seed);
    std::stable_sort(values.begin(), values.end(), AscendingLess<T>{});
    return values;
}

template <typename T>
std::vector<T> reversed_of(std::size_t count, unsigned seed)
{
    std::vector<T> values = sorted_of<T>(count, seed);
    std::reverse(values.begin(), values.end());
    return values;
}

// Drawn from 16 distinct random values.
template <typename T>
std::vector<T> few_distinct_of(std::size_t count, unsigned seed)
{
    const std::vector<T> pool = random_of<T>(16, seed);
    std::mt19937_64 random(seed);
    std::vector<T> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        values.push_back(pool[random() % pool.size()]);
        if constexpr (std::is_same_v<T, Record>) {
            values.back().payload = static_cast<std::int64_t>(i);
        }
    }
    return values;
}

// Random, one value in a hundred a NaN: no strict weak order under <, so msort leaves
// the kernels for its template merge.
template <typename T>
std::vector<T> with_nans_of(std::size_t count, unsigned seed)
{
    std::vector<T> values = random_of<T>(count, seed);
    std::mt19937_64 random(seed + 1000);
    for (T& value : values) {
        if (random() % 100 == 0) {
            value = std::numeric_limits<T>::quiet_NaN();
        }
    }
    return values;
}

// Random, one value in a hundred a zero of either sign: -0 and +0 are equal under <
// but differ in their bytes, so msort leaves the kernels for its template merge.
template <typename T>
std::vector<T> signed_zeros_of(std::size_t count, unsigned seed)
{
    std::vector<T> values = random_of<T>(count, seed);
    std::mt19937_64 random(seed + 1000);
    for (T& value : values) {
        if (random() % 100 == 0) {
            value = random() % 2 == 0 ? T(0) : -T(0);
        }
    }
    return values;
}

template <typename T>
using MakeValues = std::vector<T> (*)(std::size_t count, unsigned seed);

template <typename T>
struct TypedSort {
    const char* name;
    void (*sort)(T* values, T* scratch, std::size_t count);
};

// The ratio table of one group: its rows (input, size) and columns (sorts) in the order
// they were registered.
struct Table {
    std::string group;
    std::vector<std::pair<std::string, std::size_t>> rows;
    std::vector<std::string> sorts;
};

inline std::vector<Table>& tables()
{
    static std::vector<Table> all;
    return all;
}

inline Table& table_of(const std::string& group)
{
    for (Table& table : tables()) {
        if (table.group == group) {
            return table;
        }
    }
    tables().push_back(Table{group, {}, {}});
    return tables().back();
}

// The samples of one input and size, made once for all the sorts of a row (they run one
// after another): strings, and the sorted inputs, take long to make. The last row's
// samples of each type are kept until the next row's are made.
template <typename T>
const std::vector<std::vector<T>>& samples_of(MakeValues<T> make, std::size_t count)
{
    static MakeValues<T> made = nullptr;
    static std::size_t made_count = 0;
    static std::vector<std::vector<T>> samples;
    if (made != make || made_count != count) {
        samples.clear();
        samples = make_samples_of(make, count);
        made = make;
        made_count = count;
    }
    return samples;
}

// Registers each sort of `sorts` on one input and size of a group, as
// group/input/size/sort; repetitions 0 leaves them to the command line.
template <typename T>
void register_typed(const std::string& group, const char* input, MakeValues<T> make,
                    std::size_t count, const std::vector<TypedSort<T>>& sorts, int repetitions)
{
    Table& table = table_of(group);
    table.rows.emplace_back(input, count);
    for (const TypedSort<T>& sort : sorts) {
        if (std::find(table.sorts.begin(), table.sorts.end(), sort.name) == table.sorts.end()) {
            table.sorts.emplace_back(sort.name);
        }
        const std::string name =
            group + "/" + input + "/" + std::to_string(count) + "/" + sort.name;
        // Google Benchmark 1.7 takes the name only as a C string.
        auto* benchmark = benchmark::RegisterBenchmark(
            name.c_str(),  // NOLINT(readability-redundant-string-cstr)
            [make, sort, count](benchmark::State& state) {
                const std::vector<std::vector<T>>& samples = samples_of(make, count);
                std::vector<T> values(count);
                std::vector<T> scratch(count);
                run_sort(state, samples, values.data(),
                         [&] { sort.sort(values.data(), scratch.data(), count); });
            });
        configure(benchmark);
        if (repetitions > 0) {
            benchmark->Repetitions(repetitions);
        }
    }
}

// msort::stable_sort with a lent scratch, in the order Comp gives (the record by its
// key, through a projection).
template <typename T, typename Comp>
void msort_lent(T* values, T* scratch, std::size_t count)
{
    if constexpr (std::is_same_v<T, Record>) {
        msort::stable_sort(values, values + count, scratch, Comp{}, &Record::key);
    } else {
        msort::stable_sort(values, values + count, scratch, Comp{});
    }
}

// The sorts of the type families (ascending): msort::stable_sort, lent a scratch and
// allocating its own, against the stable sorts a user would pick instead.
template <typename T>
std::vector<TypedSort<T>> stable_sorts()
{
    using Less = AscendingLess<T>;
    std::vector<TypedSort<T>> sorts = {
        {"msort::stable_sort", msort_lent<T, std::less<>>},
        {"msort::stable_sort_alloc",
         [](T* values, T* /*scratch*/, std::size_t count) {
             if constexpr (std::is_same_v<T, Record>) {
                 msort::stable_sort(values, values + count, std::less<>{}, &Record::key);
             } else {
                 msort::stable_sort(values, values + count);
             }
         }},
        {"std::stable_sort",
         [](T* values, T* /*scratch*/, std::size_t count) {
             std::stable_sort(values, values + count, Less{});
         }},
    };
#if MERGE_SORT_BENCH_HAVE_BOOST_SPINSORT
    sorts.push_back({"spinsort", [](T* values, T* /*scratch*/, std::size_t count) {
                         boost::sort::spinsort(values, values + count, Less{});
                     }});
#endif
#if MERGE_SORT_BENCH_HAVE_BOOST_FLAT_STABLE_SORT
    sorts.push_back({"flat_stable_sort", [](T* values, T* /*scratch*/, std::size_t count) {
                         boost::sort::flat_stable_sort(values, values + count, Less{});
                     }});
#endif
    return sorts;
}

// The sorts of the number families, in the order Comp (std::less<> or std::greater<>)
// gives: msort::stable_sort (lent), the same sort forced onto its template merge by a
// lambda it does not know, std::stable_sort, std::sort and vqsort. With
// `strict_weak_order` false (NaNs present), std::sort and vqsort are left out: neither
// promises anything without one (libstdc++'s std::sort may then read past the array).
template <typename T, typename Comp>
std::vector<TypedSort<T>> number_sorts(bool strict_weak_order)
{
    constexpr bool ASCENDING = std::is_same_v<Comp, std::less<>>;
    std::vector<TypedSort<T>> sorts = {
        {"msort::stable_sort", msort_lent<T, Comp>},
        {"template_merge",
         [](T* values, T* scratch, std::size_t count) {
             if constexpr (ASCENDING) {
                 msort::stable_sort(values, values + count, scratch,
                                    [](auto a, auto b) { return a < b; });
             } else {
                 msort::stable_sort(values, values + count, scratch,
                                    [](auto a, auto b) { return a > b; });
             }
         }},
        {"std::stable_sort",
         [](T* values, T* /*scratch*/, std::size_t count) {
             std::stable_sort(values, values + count, Comp{});
         }},
    };
    {
        // Allocating, as a user who lends no scratch sorts: 8- and 16-bit integers are then
        // widened whole rather than block by block; the others allocate their scratch
        // uninitialised (its first touch inside the time).
        sorts.push_back(
            {"msort::stable_sort_alloc", [](T* values, T* /*scratch*/, std::size_t count) {
                 msort::stable_sort(values, values + count, Comp{});
             }});
    }
    if (!strict_weak_order) {
        return sorts;
    }
    sorts.push_back({"std::sort", [](T* values, T* /*scratch*/, std::size_t count) {
                         std::sort(values, values + count, Comp{});
                     }});
#if MERGE_SORT_BENCH_HAVE_HWY_VQSORT
    // vqsort takes the fixed-width types of 16 bits and more, and float and double.
    constexpr bool VQSORT_TAKES =
        std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::uint16_t> ||
        std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t> ||
        std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t> ||
        std::is_floating_point_v<T>;
    if constexpr (VQSORT_TAKES) {
        sorts.push_back({"vqsort", [](T* values, T* /*scratch*/, std::size_t count) {
                             if constexpr (ASCENDING) {
                                 vqsorter()(values, count, hwy::SortAscending());
                             } else {
                                 vqsorter()(values, count, hwy::SortDescending());
                             }
                         }});
    }
#endif
    return sorts;
}

// The first list, then those of the second not in it.
template <typename T>
std::vector<TypedSort<T>> joined(std::vector<TypedSort<T>> first,
                                 const std::vector<TypedSort<T>>& second)
{
    for (const TypedSort<T>& sort : second) {
        const auto same = [&](const TypedSort<T>& other) {
            return std::strcmp(other.name, sort.name) == 0;
        };
        if (std::none_of(first.begin(), first.end(), same)) {
            first.push_back(sort);
        }
    }
    return first;
}

// Sizes of the number families' random input. To keep the whole benchmark near its
// length, these are timed at 10^6 and 10^7 alone (with NaNs and signed zeros at 10^6);
// the type families above cover 10^3 to 10^7 for int64 and double ascending.
inline const std::size_t NUMBER_SIZES[] = {1000000, 10000000};
inline constexpr std::size_t SHAPE_SIZE = 1000000;
// At 10^7 a single sort takes long enough to be timed on its own: one repetition.
inline constexpr std::size_t LARGE = 10000000;

// Registered by types_bench.cpp and key_bench.cpp, in this order, after the int32 rows.
void register_types();
void register_key_families();

}  // namespace bench

#endif
