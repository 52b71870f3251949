// merge_sort against what a C++ user would pick instead, on int32 arrays of several sizes
// and shapes, side by side in one run: std::stable_sort and std::sort, a plain LSD radix
// sort written here, and, where the build found them, Boost.Sort's spinsort,
// flat_stable_sort, pdqsort and spreadsort and Highway's vectorized quicksort. merge_sort
// runs twice: on the vector path it chose for this processor, and on
// the scalar path, so that the vector kernels' gain shows beside it. After the usual table
// it prints each time as a ratio to std::stable_sort on the same input and size.
//
// The scratch array's placement against the values can matter (copies between two
// arrays whose addresses agree modulo 4 KiB are slow on some processors), so one family
// runs merge_sort with scratch at several such offsets.
//
// The full run (bench/CMakeLists.txt) repeats each benchmark three times, and the ratios
// are then the medians of the repetitions.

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
#include "test_seams.h"

namespace {

using merge_sort_detail::VectorPath;
using Values = std::vector<std::int32_t>;

struct Input {
    const char* name;
    Values (*make)(std::size_t count, unsigned seed);
};

Values random_values(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    Values values(count);
    for (std::int32_t& value : values) {
        value = static_cast<std::int32_t>(random());
    }
    return values;
}

Values sorted_values(std::size_t count, unsigned /*seed*/ = 0)
{
    Values values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = static_cast<std::int32_t>(i);
    }
    return values;
}

Values reversed_values(std::size_t count, unsigned /*seed*/)
{
    Values values = sorted_values(count);
    std::reverse(values.begin(), values.end());
    return values;
}

Values few_distinct_values(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    Values values(count);
    for (std::int32_t& value : values) {
        value = static_cast<std::int32_t>(random() % 16);
    }
    return values;
}

// Sorted, then one element in a hundred swapped with another anywhere in the array.
Values nearly_sorted_values(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    Values values = sorted_values(count);
    for (std::size_t swaps = count / 200; swaps > 0; --swaps) {
        std::swap(values[random() % count], values[random() % count]);
    }
    return values;
}

// Ascending to the middle, then descending.
Values organ_pipe_values(std::size_t count, unsigned /*seed*/)
{
    Values values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = static_cast<std::int32_t>(i < count / 2 ? i : count - i);
    }
    return values;
}

const Input INPUTS[] = {
    {"random", random_values},
    {"sorted", sorted_values},
    {"reversed", reversed_values},
    {"few_distinct", few_distinct_values},
    {"nearly_sorted", nearly_sorted_values},
    {"organ_pipe", organ_pipe_values},
};

const std::size_t SIZES[] = {1000, 10000, 100000, 1000000, 10000000};

#if MERGE_SORT_BENCH_HAVE_HWY_VQSORT
// One sorter for the whole run: it holds a buffer that it allocates once, when made.
const hwy::Sorter& vqsorter()
{
    static const hwy::Sorter sorter;
    return sorter;
}
#endif

// A sort under test: sorts values[0, count); scratch, of count elements, is merge_sort's.
struct Sort {
    const char* name;
    void (*sort)(std::int32_t* values, std::int32_t* scratch, std::size_t count);
};

// A plain stable LSD radix sort, what a user sorting plain integers might write: three
// passes of 11, 11 and 10 bits, each a counting scatter between the two arrays, the
// counts of all three taken in one pass first. The sign bit is flipped in the keys, so
// that negative values come first. Three passes leave the result in scratch: it is
// copied back.
void radix_sort(std::int32_t* values, std::int32_t* scratch, std::size_t count)
{
    constexpr unsigned BITS = 11;
    constexpr std::size_t BUCKETS = std::size_t{1} << BITS;
    constexpr std::uint32_t SIGN = 0x80000000U;
    // Kept between calls, so that no allocation is timed.
    static thread_local std::vector<std::size_t> counts(3 * BUCKETS);
    std::fill(counts.begin(), counts.end(), 0);
    const auto digit = [](std::int32_t value, unsigned pass) {
        return ((static_cast<std::uint32_t>(value) ^ SIGN) >> (pass * BITS)) & (BUCKETS - 1);
    };
    for (std::size_t i = 0; i < count; ++i) {
        for (unsigned pass = 0; pass < 3; ++pass) {
            ++counts[(pass * BUCKETS) + digit(values[i], pass)];
        }
    }
    std::int32_t* from = values;
    std::int32_t* to = scratch;
    for (unsigned pass = 0; pass < 3; ++pass) {
        std::size_t* const offsets = counts.data() + (pass * BUCKETS);
        std::size_t sum = 0;
        for (std::size_t b = 0; b < BUCKETS; ++b) {
            const std::size_t n = offsets[b];
            offsets[b] = sum;
            sum += n;
        }
        for (std::size_t i = 0; i < count; ++i) {
            to[offsets[digit(from[i], pass)]++] = from[i];
        }
        std::swap(from, to);
    }
    std::copy(from, from + count, values);
}

const Sort SORTS[] = {
    {"merge_sort",
     [](std::int32_t* values, std::int32_t* scratch, std::size_t count) {
         merge_sort(values, scratch, static_cast<std::int32_t>(count));
     }},
    {"msort::stable_sort",
     [](std::int32_t* values, std::int32_t* scratch, std::size_t count) {
         msort::stable_sort(values, values + count, scratch);
     }},
    {"merge_sort_scalar",
     [](std::int32_t* values, std::int32_t* scratch, std::size_t count) {
         merge_sort_detail::merge_sort_on(VectorPath::scalar, values, scratch,
                                          static_cast<std::int32_t>(count));
     }},
    {"std::stable_sort", [](std::int32_t* values, std::int32_t* /*scratch*/,
                            std::size_t count) { std::stable_sort(values, values + count); }},
    {"std::sort", [](std::int32_t* values, std::int32_t* /*scratch*/,
                     std::size_t count) { std::sort(values, values + count); }},
#if MERGE_SORT_BENCH_HAVE_BOOST_SPINSORT
    {"spinsort", [](std::int32_t* values, std::int32_t* /*scratch*/,
                    std::size_t count) { boost::sort::spinsort(values, values + count); }},
#endif
#if MERGE_SORT_BENCH_HAVE_BOOST_FLAT_STABLE_SORT
    {"flat_stable_sort",
     [](std::int32_t* values, std::int32_t* /*scratch*/, std::size_t count) {
         boost::sort::flat_stable_sort(values, values + count);
     }},
#endif
#if MERGE_SORT_BENCH_HAVE_BOOST_PDQSORT
    {"pdqsort", [](std::int32_t* values, std::int32_t* /*scratch*/,
                   std::size_t count) { boost::sort::pdqsort(values, values + count); }},
#endif
    {"radix_sort", radix_sort},
#if MERGE_SORT_BENCH_HAVE_BOOST_SPREADSORT
    {"spreadsort",
     [](std::int32_t* values, std::int32_t* /*scratch*/, std::size_t count) {
         boost::sort::spreadsort::spreadsort(values, values + count);
     }},
#endif
#if MERGE_SORT_BENCH_HAVE_HWY_VQSORT
    {"vqsort", [](std::int32_t* values, std::int32_t* /*scratch*/,
                  std::size_t count) { vqsorter()(values, count, hwy::SortAscending()); }},
#endif
};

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

std::vector<Values> make_samples(const Input& input, std::size_t count)
{
    return make_samples_of(input.make, count);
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

void configure(benchmark::internal::Benchmark* benchmark)
{
    benchmark->UseManualTime()->Unit(benchmark::kMicrosecond);
}

// Registered as input/size/sort, e.g. "random/1000000/merge_sort".
void register_sorts(const Input& input, std::size_t count)
{
    for (const Sort& sort : SORTS) {
        const std::string name =
            std::string(input.name) + "/" + std::to_string(count) + "/" + sort.name;
        // Google Benchmark 1.7 takes the name only as a C string.
        configure(benchmark::RegisterBenchmark(
            name.c_str(),  // NOLINT(readability-redundant-string-cstr)
            [&input, &sort, count](benchmark::State& state) {
                const std::vector<Values> samples = make_samples(input, count);
                Values values(count);
                Values scratch(count);
                run_sort(state, samples, values.data(),
                         [&] { sort.sort(values.data(), scratch.data(), count); });
            }));
    }
}

// merge_sort on random values with scratch at a given byte offset, modulo 4 KiB, from
// the values; both arrays come out of one 4 KiB-aligned allocation.
void register_placements(const Input& input, std::size_t count)
{
    for (const std::size_t offset : {0U, 16U, 64U, 2048U, 4032U, 4080U}) {
        const std::string name = std::string(input.name) + "/" + std::to_string(count) +
                                 "/merge_sort/scratch_offset_" + std::to_string(offset);
        // Google Benchmark 1.7 takes the name only as a C string.
        configure(benchmark::RegisterBenchmark(
            name.c_str(),  // NOLINT(readability-redundant-string-cstr)
            [&input, count, offset](benchmark::State& state) {
                constexpr std::size_t PAGE = 4096;
                const std::vector<Values> samples = make_samples(input, count);
                const std::size_t span = (count * sizeof(std::int32_t) + PAGE - 1) / PAGE * PAGE;
                std::vector<std::int32_t> buffer((2 * span + 2 * PAGE) / sizeof(std::int32_t));
                auto* base = reinterpret_cast<unsigned char*>(buffer.data());
                base += (PAGE - reinterpret_cast<std::uintptr_t>(base) % PAGE) % PAGE;
                auto* values = reinterpret_cast<std::int32_t*>(base);
                auto* scratch = reinterpret_cast<std::int32_t*>(base + span + offset);
                run_sort(state, samples, values,
                         [&] { merge_sort(values, scratch, static_cast<std::int32_t>(count)); });
            }));
    }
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

std::vector<Table>& tables()
{
    static std::vector<Table> all;
    return all;
}

Table& table_of(const std::string& group)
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
    if constexpr (std::is_integral_v<T> && sizeof(T) <= 2) {
        // Allocating, these are widened whole rather than block by block.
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
// length, these are timed at 10^6 alone (with NaNs and signed zeros there too); the
// type families above cover 10^3 to 10^7 for int64 and double ascending.
const std::size_t NUMBER_SIZES[] = {1000000};
constexpr std::size_t SHAPE_SIZE = 1000000;
// At 10^7 a single sort takes long enough to be timed on its own: one repetition.
constexpr std::size_t LARGE = 10000000;

// The type family of T: random input at every size up to `largest`, sorted, reversed and
// few distinct at 10^6. For int64 and double, whose random rows are in the number
// family too, the random rows at the number sizes carry both families' sorts.
template <typename T>
void register_type_family(const std::string& group, std::size_t largest, bool numbers)
{
    const std::vector<TypedSort<T>> stable = stable_sorts<T>();
    for (const std::size_t count : SIZES) {
        if (count > largest) {
            continue;
        }
        const bool in_numbers =
            numbers && std::find(std::begin(NUMBER_SIZES), std::end(NUMBER_SIZES), count) !=
                           std::end(NUMBER_SIZES);
        if constexpr (std::is_arithmetic_v<T>) {
            if (in_numbers) {
                register_typed<T>(group, "random", random_of<T>, count,
                                  joined(stable, number_sorts<T, std::less<>>(true)),
                                  count == LARGE ? 1 : 0);
                continue;
            }
        }
        register_typed<T>(group, "random", random_of<T>, count, stable, count == LARGE ? 1 : 0);
    }
    register_typed<T>(group, "sorted", sorted_of<T>, SHAPE_SIZE, stable, 0);
    register_typed<T>(group, "reversed", reversed_of<T>, SHAPE_SIZE, stable, 0);
    register_typed<T>(group, "few_distinct", few_distinct_of<T>, SHAPE_SIZE, stable, 0);
}

// The number family of T in the order Comp gives: random input at NUMBER_SIZES (unless
// the type family has them), and for floating point NaNs and signed zeros at 10^6.
template <typename T, typename Comp>
void register_number_family(const std::string& group, bool random_rows = true)
{
    for (const std::size_t count : NUMBER_SIZES) {
        if (!random_rows) {
            break;
        }
        register_typed<T>(group, "random", random_of<T>, count, number_sorts<T, Comp>(true),
                          count == LARGE ? 1 : 0);
    }
    if constexpr (std::is_floating_point_v<T>) {
        register_typed<T>(group, "nans", with_nans_of<T>, SHAPE_SIZE, number_sorts<T, Comp>(false),
                          0);
        register_typed<T>(group, "signed_zeros", signed_zeros_of<T>, SHAPE_SIZE,
                          number_sorts<T, Comp>(true), 0);
    }
}

template <typename T>
void register_number_families(const std::string& type)
{
    register_number_family<T, std::less<>>(type);
    register_number_family<T, std::greater<>>(type + "_descending");
}

// ---------------------------------------------------------------------------------------
// Sorting by a number key: the key path (pairs of key and position on the uint64 kernels),
// against std::stable_sort with a comparator on the key and against msort's own template
// merge (forced by a lambda comparator). Groups:
// - "record32": 16-byte records {int32 key, int32 tag, int64 payload} by the int32 key;
// - "record_narrow": {int64 key, int64 payload} whose keys span less than 2^32;
// - "argsort_int32", "argsort_double": the stable order's positions (uint32) of int32 and
//   double keys; the reference is std::stable_sort of the positions with a comparator that
//   looks the keys up;
// - "sort_by_key_int32": int32 keys and a 16-byte payload in two arrays, against
//   std::stable_sort of {key, payload} records by key.

struct Record32 {
    std::int32_t key;
    std::int32_t tag;
    std::int64_t payload;
};

struct Payload {
    std::int64_t first;
    std::int64_t second;
};

struct KeyAndPayload {
    std::int32_t key;
    Payload payload;
};

std::vector<Record32> random_record32(std::size_t count, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::vector<Record32> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = {static_cast<std::int32_t>(random()), 0, static_cast<std::int64_t>(i)};
    }
    return values;
}

// Keys from -2^31 to 2^31 - 1, as int64.
std::vector<Record> random_narrow_records(std::size_t count, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::vector<Record> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = {static_cast<std::int32_t>(random()), static_cast<std::int64_t>(i)};
    }
    return values;
}

template <typename T>
std::vector<TypedSort<T>> key_sorts()
{
    return {
        {"msort::stable_sort",
         [](T* values, T* scratch, std::size_t count) {
             msort::stable_sort(values, values + count, scratch, std::less<>{}, &T::key);
         }},
        {"msort::stable_sort_alloc",
         [](T* values, T* /*scratch*/, std::size_t count) {
             msort::stable_sort(values, values + count, std::less<>{}, &T::key);
         }},
        {"template_merge",
         [](T* values, T* scratch, std::size_t count) {
             msort::stable_sort(values, values + count, scratch,
                                [](const T& a, const T& b) { return a.key < b.key; });
         }},
        {"std::stable_sort",
         [](T* values, T* /*scratch*/, std::size_t count) {
             std::stable_sort(values, values + count,
                              [](const T& a, const T& b) { return a.key < b.key; });
         }},
    };
}

// The positions that the argsort families write; sized once, outside the timings.
std::vector<std::uint32_t>& positions_out()
{
    static std::vector<std::uint32_t> positions;
    return positions;
}

template <typename T>
std::vector<TypedSort<T>> argsorts()
{
    return {
        {"msort::stable_argsort",
         [](T* values, T* /*scratch*/, std::size_t count) {
             msort::stable_argsort(values, values + count, positions_out().begin());
         }},
        {"template_merge",
         [](T* values, T* /*scratch*/, std::size_t count) {
             std::vector<std::uint32_t>& positions = positions_out();
             std::iota(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(count),
                       0U);
             msort::stable_sort(
                 positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(count),
                 [values](std::uint32_t a, std::uint32_t b) { return values[a] < values[b]; });
         }},
        {"std::stable_sort",
         [](T* values, T* /*scratch*/, std::size_t count) {
             std::vector<std::uint32_t>& positions = positions_out();
             std::iota(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(count),
                       0U);
             std::stable_sort(
                 positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(count),
                 [values](std::uint32_t a, std::uint32_t b) { return values[a] < values[b]; });
         }},
    };
}

// sort_by_key: each iteration splits its sample into keys and payloads (untimed), then
// times msort::stable_sort_by_key on the two arrays; the peers sort the records whole.
void register_sort_by_key(std::size_t count)
{
    const std::string group = "sort_by_key_int32";
    Table& table = table_of(group);
    table.rows.emplace_back("random", count);
    const auto make = [](std::size_t n, unsigned seed) {
        std::mt19937_64 random(seed);
        std::vector<KeyAndPayload> values(n);
        for (std::size_t i = 0; i < n; ++i) {
            values[i] = {static_cast<std::int32_t>(random()),
                         {static_cast<std::int64_t>(i), static_cast<std::int64_t>(random())}};
        }
        return values;
    };
    for (const char* sort :
         {"msort::stable_sort_by_key", "msort::stable_sort", "std::stable_sort"}) {
        if (std::find(table.sorts.begin(), table.sorts.end(), sort) == table.sorts.end()) {
            table.sorts.emplace_back(sort);
        }
        const std::string name = group + "/random/" + std::to_string(count) + "/" + sort;
        const std::string which = sort;
        // Google Benchmark 1.7 takes the name only as a C string.
        configure(benchmark::RegisterBenchmark(
            name.c_str(),  // NOLINT(readability-redundant-string-cstr)
            [make, which, count](benchmark::State& state) {
                const auto samples = make_samples_of(make, count);
                std::vector<KeyAndPayload> records(count);
                std::vector<KeyAndPayload> scratch(count);
                std::vector<std::int32_t> keys(count);
                std::vector<Payload> payloads(count);
                std::size_t next = 0;
                for (auto _ : state) {
                    const std::vector<KeyAndPayload>& input = samples[next];
                    next = next + 1 == samples.size() ? 0 : next + 1;
                    for (std::size_t i = 0; i < count; ++i) {
                        records[i] = input[i];
                        keys[i] = input[i].key;
                        payloads[i] = input[i].payload;
                    }
                    const auto start = std::chrono::steady_clock::now();
                    if (which == "msort::stable_sort_by_key") {
                        msort::stable_sort_by_key(keys.begin(), keys.end(), payloads.begin());
                    } else if (which == "msort::stable_sort") {
                        msort::stable_sort(records.begin(), records.end(), scratch.begin(),
                                           std::less<>{}, &KeyAndPayload::key);
                    } else {
                        std::stable_sort(records.begin(), records.end(),
                                         [](const KeyAndPayload& a, const KeyAndPayload& b) {
                                             return a.key < b.key;
                                         });
                    }
                    const auto stop = std::chrono::steady_clock::now();
                    benchmark::DoNotOptimize(keys.data());
                    benchmark::DoNotOptimize(payloads.data());
                    benchmark::DoNotOptimize(records.data());
                    benchmark::ClobberMemory();
                    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
                }
                state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
            }));
    }
}

// std::pair<int64, int64> by .first beside a struct of the same layout: the pair copies as
// bytes, so it takes the same paths (by projection: the key path; by comparator: the
// branch-free merge).
struct PairLike {
    std::int64_t first;
    std::int64_t second;
};
using Int64Pair = std::pair<std::int64_t, std::int64_t>;

template <typename T>
std::vector<T> random_pairs(std::size_t count, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::vector<T> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i].first = static_cast<std::int64_t>(random() % 1000000);
        values[i].second = static_cast<std::int64_t>(i);
    }
    return values;
}

template <typename T>
std::vector<TypedSort<T>> pair_sorts()
{
    return {
        {"by_projection",
         [](T* values, T* scratch, std::size_t count) {
             msort::stable_sort(values, values + count, scratch, std::less<>{}, &T::first);
         }},
        {"by_projection_alloc",
         [](T* values, T* /*scratch*/, std::size_t count) {
             msort::stable_sort(values, values + count, std::less<>{}, &T::first);
         }},
        {"by_comparator",
         [](T* values, T* scratch, std::size_t count) {
             msort::stable_sort(values, values + count, scratch,
                                [](const T& a, const T& b) { return a.first < b.first; });
         }},
        {"std::stable_sort",
         [](T* values, T* /*scratch*/, std::size_t count) {
             std::stable_sort(values, values + count,
                              [](const T& a, const T& b) { return a.first < b.first; });
         }},
    };
}

// Floating point with 1% NaNs under total_order and nan_last, beside the same values
// without NaNs under std::less.
template <typename T>
std::vector<T> random_with_nans(std::size_t count, unsigned seed)
{
    std::vector<T> values = random_of<T>(count, seed);
    std::mt19937 random(seed + 1);
    for (T& value : values) {
        if (random() % 100 == 0) {
            value = std::numeric_limits<T>::quiet_NaN();
        }
    }
    return values;
}

template <typename T>
std::vector<TypedSort<T>> nan_sorts()
{
    return {
        {"total_order",
         [](T* values, T* scratch, std::size_t count) {
             msort::stable_sort(values, values + count, scratch, msort::total_order{});
         }},
        {"nan_last",
         [](T* values, T* scratch, std::size_t count) {
             msort::stable_sort(values, values + count, scratch, msort::nan_last{});
         }},
        {"std::stable_sort",
         [](T* values, T* /*scratch*/, std::size_t count) {
             std::stable_sort(values, values + count, msort::nan_last{});
         }},
    };
}

template <typename T>
std::vector<TypedSort<T>> no_nan_sorts()
{
    return {
        {"less_without_nans",
         [](T* values, T* scratch, std::size_t count) {
             msort::stable_sort(values, values + count, scratch, std::less<>{});
         }},
        {"std::stable_sort", [](T* values, T* /*scratch*/,
                                std::size_t count) { std::stable_sort(values, values + count); }},
    };
}

const std::size_t KEY_SIZES[] = {1000, 100000, 1000000};

void register_key_families()
{
    positions_out().resize(1000000);
    for (const std::size_t count : KEY_SIZES) {
        register_typed<Record32>("record32", "random", random_record32, count,
                                 key_sorts<Record32>(), 0);
        register_typed<Record>("record_narrow", "random", random_narrow_records, count,
                               key_sorts<Record>(), 0);
        register_typed<std::int32_t>("argsort_int32", "random", random_of<std::int32_t>, count,
                                     argsorts<std::int32_t>(), 0);
        register_typed<double>("argsort_double", "random", random_of<double>, count,
                               argsorts<double>(), 0);
        register_sort_by_key(count);
    }
    for (const std::size_t count : {std::size_t{1000}, std::size_t{1000000}}) {
        register_typed<PairLike>("pair_like_struct", "random", random_pairs<PairLike>, count,
                                 pair_sorts<PairLike>(), 0);
        register_typed<Int64Pair>("int64_pair", "random", random_pairs<Int64Pair>, count,
                                  pair_sorts<Int64Pair>(), 0);
        register_typed<float>("float_nans", "random", random_with_nans<float>, count,
                              nan_sorts<float>(), 0);
        register_typed<float>("float_nans", "no_nans", random_of<float>, count,
                              no_nan_sorts<float>(), 0);
        register_typed<double>("double_nans", "random", random_with_nans<double>, count,
                               nan_sorts<double>(), 0);
        register_typed<double>("double_nans", "no_nans", random_of<double>, count,
                               no_nan_sorts<double>(), 0);
    }
}

void register_types()
{
    register_type_family<std::int64_t>("int64", LARGE, true);
    register_type_family<double>("double", LARGE, true);
    register_type_family<Record>("record", LARGE, false);
    register_type_family<std::string>("string", 1000000, false);

    // int64 and double ascending have their random rows in the type families above.
    register_number_families<std::uint32_t>("uint32");
    register_number_families<float>("float");
    register_number_family<std::int64_t, std::greater<>>("int64_descending");
    register_number_families<std::uint64_t>("uint64");
    register_number_family<double, std::less<>>("double", false);
    register_number_family<double, std::greater<>>("double_descending");
    register_number_families<std::int32_t>("int32");
    // The integers that the kernels take through another type: 8 and 16 bits widened to
    // int32, long long as int64.
    register_number_families<std::int16_t>("int16");
    register_number_family<std::uint8_t, std::less<>>("uint8");
    register_number_family<long long, std::less<>>("long_long");
    register_key_families();
}

// Whether a run measured something. Google Benchmark 1.8 replaced Run::error_occurred by
// Run::skipped (errors and skips alike); either is used, whichever this version has.
template <typename Run, typename = void>
constexpr bool HAS_SKIPPED = false;
template <typename Run>
constexpr bool HAS_SKIPPED<Run, std::void_t<decltype(std::declval<const Run&>().skipped)>> = true;

template <typename Run>
bool measured(const Run& run)
{
    if constexpr (HAS_SKIPPED<Run>) {
        return static_cast<int>(run.skipped) == 0;
    } else {
        return !run.error_occurred;
    }
}

// The usual console table, and after it each time over std::stable_sort's time on the
// same input and size; with repetitions, the medians.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: the output often goes to a log rather than a terminal.
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!measured(run)) {
                continue;
            }
            // Named as registered, without the "/manual_time" that the library adds.
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration) {
                times_[name].push_back(run.GetAdjustedRealTime());
            } else if (run.aggregate_name == "median") {
                medians_[name] = run.GetAdjustedRealTime();
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf(
            "\nTime relative to std::stable_sort (lower is faster); merge_sort took the "
            "%s vector path\n",
            merge_sort_detail::vector_path_name(merge_sort_detail::chosen_vector_path()));
        std::printf("%-14s %9s", "input", "size");
        for (const Sort& sort : SORTS) {
            std::printf(" %*s", width(sort), sort.name);
        }
        std::printf("\n");
        for (const Input& input : INPUTS) {
            for (const std::size_t count : SIZES) {
                const std::string prefix =
                    std::string(input.name) + "/" + std::to_string(count) + "/";
                const double reference = median(prefix + "std::stable_sort");
                if (reference <= 0) {
                    continue;
                }
                std::printf("%-14s %9zu", input.name, count);
                for (const Sort& sort : SORTS) {
                    const double time = median(prefix + sort.name);
                    if (time > 0) {
                        std::printf(" %*.2fx", width(sort) - 1, time / reference);
                    } else {
                        std::printf(" %*s", width(sort), "-");
                    }
                }
                std::printf("\n");
            }
        }
        for (const Table& table : tables()) {
            print_table(table);
        }
        static_cast<void>(std::fflush(stdout));
    }

private:
    // One group's table, the rows that have a std::stable_sort time.
    void print_table(const Table& table)
    {
        std::vector<std::string> lines;
        for (const auto& [input, count] : table.rows) {
            const std::string prefix =
                table.group + "/" + input + "/" + std::to_string(count) + "/";
            const double reference = median(prefix + "std::stable_sort");
            if (reference <= 0) {
                continue;
            }
            char cell[64];
            static_cast<void>(std::snprintf(cell, sizeof cell, "%-14s %9zu", input.c_str(), count));
            std::string line = cell;
            for (const std::string& sort : table.sorts) {
                const int column = std::max(static_cast<int>(sort.size()), 6);
                const double time = median(prefix + sort);
                if (time > 0) {
                    static_cast<void>(
                        std::snprintf(cell, sizeof cell, " %*.2fx", column - 1, time / reference));
                } else {
                    static_cast<void>(std::snprintf(cell, sizeof cell, " %*s", column, "-"));
                }
                line += cell;
            }
            lines.push_back(line);
        }
        if (lines.empty()) {
            return;
        }
        std::printf("\n%s: time relative to std::stable_sort\n%-14s %9s", table.group.c_str(),
                    "input", "size");
        for (const std::string& sort : table.sorts) {
            std::printf(" %*s", std::max(static_cast<int>(sort.size()), 6), sort.c_str());
        }
        std::printf("\n");
        for (const std::string& line : lines) {
            std::printf("%s\n", line.c_str());
        }
    }

    static int width(const Sort& sort)
    {
        return std::max(static_cast<int>(std::strlen(sort.name)), 6);
    }

    // The library's median of the repetitions if it reported one, else the runs' own.
    double median(const std::string& name)
    {
        const auto aggregate = medians_.find(name);
        if (aggregate != medians_.end()) {
            return aggregate->second;
        }
        const auto found = times_.find(name);
        if (found == times_.end()) {
            return 0;
        }
        std::vector<double>& times = found->second;
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv)
{
    for (const Input& input : INPUTS) {
        for (const std::size_t count : SIZES) {
            register_sorts(input, count);
        }
    }
    // Random and sorted input: the vector path and the copy path.
    register_placements(INPUTS[0], 1000000);
    register_placements(INPUTS[1], 1000000);
    register_types();

    const VectorPath path = merge_sort_detail::chosen_vector_path();
    benchmark::AddCustomContext("merge_sort_path", merge_sort_detail::vector_path_name(path));
    std::printf("merge_sort takes the %s vector path\n", merge_sort_detail::vector_path_name(path));
#if MERGE_SORT_BENCH_HAVE_HWY_VQSORT
    // The sorter is made here, not in the first timed sort.
    static_cast<void>(vqsorter());
#endif

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
