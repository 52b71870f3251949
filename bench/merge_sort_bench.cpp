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
//
// This file holds the int32 rows, the ratio report and main; types_bench.cpp the other
// element types' families, key_bench.cpp the key path's, harness.h what they share.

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

// The peers' headers, where the build found them, come with harness.h.
#include <merge_sort/merge_sort.h>
#include <merge_sort/stable_sort.h>
#include "harness.h"
#include "test_seams.h"

namespace bench {
namespace {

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

// Sixteen teeth, each rising from 0: sixteen runs.
Values sawtooth_values(std::size_t count, unsigned /*seed*/)
{
    Values values(count);
    const std::size_t tooth = count / 16 > 0 ? count / 16 : 1;
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = static_cast<std::int32_t>(i % tooth);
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
    {"sawtooth", sawtooth_values},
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
         merge_sort_detail::merge_sort_on(merge_sort_detail::VectorPath::scalar, values, scratch,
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
std::vector<Values> make_samples(const Input& input, std::size_t count)
{
    return make_samples_of(input.make, count);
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
}  // namespace bench

int main(int argc, char** argv)
{
    for (const bench::Input& input : bench::INPUTS) {
        for (const std::size_t count : bench::SIZES) {
            bench::register_sorts(input, count);
        }
    }
    // Random and sorted input: the vector path and the copy path.
    bench::register_placements(bench::INPUTS[0], 1000000);
    bench::register_placements(bench::INPUTS[1], 1000000);
    bench::register_types();
    bench::register_key_families();

    const merge_sort_detail::VectorPath path = merge_sort_detail::chosen_vector_path();
    benchmark::AddCustomContext("merge_sort_path", merge_sort_detail::vector_path_name(path));
    std::printf("merge_sort takes the %s vector path\n", merge_sort_detail::vector_path_name(path));
#if MERGE_SORT_BENCH_HAVE_HWY_VQSORT
    // The sorter is made here, not in the first timed sort.
    static_cast<void>(bench::vqsorter());
#endif

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
