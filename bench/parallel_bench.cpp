// msort::stable_sort on several threads against the parallel sorts a C++ user would pick
// instead, on large arrays: random int32 (10^7 and 10^8), every other number type of the
// kernels (10^7), 16-byte records {int64 key, int64 payload} by key (10^7) and strings of 8
// to 32 letters (10^6), each with 4 threads and with all the machine's. Beside it,
// where the build found them: std::stable_sort(std::execution::par) on oneTBB,
// __gnu_parallel::stable_sort (OpenMP), and Boost.Sort's parallel_stable_sort,
// sample_sort and block_indirect_sort (the last one not stable). The single-threaded
// std::stable_sort and msort::stable_sort are timed once per input and size. Shorter
// int32 arrays, around where the sort starts threads, show what it costs there.
//
// After the usual table it prints each time as a ratio to the single-threaded
// std::stable_sort on the same input and size, and ours to std::stable_sort(par) on as
// many threads. With --smoke it times only short arrays, for the tests.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#if MERGE_SORT_BENCH_HAVE_TBB
#include <oneapi/tbb/global_control.h>

#include <execution>
#endif
// clang (and so clang-tidy) reads GCC's build of this file without GCC's own omp.h.
#if MERGE_SORT_BENCH_HAVE_GNU_PARALLEL && __has_include(<omp.h>)
#define MERGE_SORT_BENCH_GNU_PARALLEL 1
#include <omp.h>

#include <parallel/algorithm>
#endif
// Boost's parallel sorts, but not for clang's static analyzer (clang-tidy), which follows
// them into Boost's own headers and reports what it finds there.
#if MERGE_SORT_BENCH_HAVE_BOOST_PARALLEL && !defined(__clang_analyzer__)
#define MERGE_SORT_BENCH_BOOST_PARALLEL 1
#include <boost/sort/sort.hpp>
#endif

#include <merge_sort/parallel_sort.h>

namespace {

#if MERGE_SORT_BENCH_BOOST_PARALLEL
// Boost 1.74's parallel sorts of std::string crash under AddressSanitizer (the sanitized
// build of the smoke test), though not in the Release build: under it they are timed on
// trivially copyable elements only.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool UNDER_ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UNDER_ADDRESS_SANITIZER = true;
#else
constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool UNDER_ADDRESS_SANITIZER = false;
#endif
#endif

struct Record {
    std::int64_t key;
    std::int64_t payload;
};

struct ByKey {
    bool operator()(const Record& a, const Record& b) const { return a.key < b.key; }
};

// Random over the type's whole range; floating point over [-10^6, 10^6), both signs and no
// zero in practice (the kernels' case).
template <typename T>
std::vector<T> random_numbers(std::size_t count)
{
    std::mt19937_64 random(1);
    std::vector<T> values(count);
    for (T& value : values) {
        if constexpr (std::is_floating_point_v<T>) {
            value = std::uniform_real_distribution<T>(T(-1e6), T(1e6))(random);
        } else {
            value = static_cast<T>(random());
        }
    }
    return values;
}

std::vector<Record> random_records(std::size_t count)
{
    std::mt19937_64 random(1);
    std::vector<Record> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = Record{static_cast<std::int64_t>(random()), static_cast<std::int64_t>(i)};
    }
    return values;
}

std::vector<std::string> random_strings(std::size_t count)
{
    static constexpr char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::mt19937_64 random(1);
    std::vector<std::string> values(count);
    for (std::string& text : values) {
        text.assign(8 + (random() % 25), ' ');
        for (char& letter : text) {
            letter = LETTERS[random() % (sizeof LETTERS - 1)];
        }
    }
    return values;
}

// A sort under test: `threads` 0 for the single-threaded ones, timed once per size.
template <typename T>
struct Sort {
    const char* name;
    bool parallel;
    void (*sort)(std::vector<T>& values, std::vector<T>& scratch, unsigned threads);
};

template <typename T, typename Less>
std::vector<Sort<T>> sorts()
{
    std::vector<Sort<T>> all = {
        {"std::stable_sort", false,
         [](std::vector<T>& v, std::vector<T>& /*scratch*/, unsigned /*threads*/) {
             std::stable_sort(v.begin(), v.end(), Less());
         }},
        {"msort", false,
         [](std::vector<T>& v, std::vector<T>& s, unsigned /*threads*/) {
             msort::stable_sort(v.begin(), v.end(), s.begin(), Less());
         }},
        {"msort::parallel", true,
         [](std::vector<T>& v, std::vector<T>& s, unsigned threads) {
             msort::stable_sort(msort::parallel(threads), v.begin(), v.end(), s.begin(), Less());
         }},
#if MERGE_SORT_BENCH_HAVE_TBB
        {"std::stable_sort(par)", true,
         [](std::vector<T>& v, std::vector<T>& /*scratch*/, unsigned threads) {
             const oneapi::tbb::global_control limit(
                 oneapi::tbb::global_control::max_allowed_parallelism, threads);
             std::stable_sort(std::execution::par, v.begin(), v.end(), Less());
         }},
#endif
#if MERGE_SORT_BENCH_GNU_PARALLEL
        {"__gnu_parallel", true,
         [](std::vector<T>& v, std::vector<T>& /*scratch*/, unsigned threads) {
             omp_set_num_threads(static_cast<int>(threads));
             __gnu_parallel::stable_sort(v.begin(), v.end(), Less());
         }},
#endif
    };
#if MERGE_SORT_BENCH_BOOST_PARALLEL
    if constexpr (!UNDER_ADDRESS_SANITIZER || std::is_trivially_copyable_v<T>) {
        all.push_back({"parallel_stable_sort", true,
                       [](std::vector<T>& v, std::vector<T>& /*scratch*/, unsigned threads) {
                           boost::sort::parallel_stable_sort(v.begin(), v.end(), Less(), threads);
                       }});
        all.push_back({"sample_sort", true,
                       [](std::vector<T>& v, std::vector<T>& /*scratch*/, unsigned threads) {
                           boost::sort::sample_sort(v.begin(), v.end(), Less(), threads);
                       }});
        all.push_back({"block_indirect_sort", true,
                       [](std::vector<T>& v, std::vector<T>& /*scratch*/, unsigned threads) {
                           boost::sort::block_indirect_sort(v.begin(), v.end(), Less(), threads);
                       }});
    }
#endif
    return all;
}

// Each iteration copies the input into place untimed, then times the sort alone.
template <typename T, typename SortCall>
void run_sort(benchmark::State& state, const std::vector<T>& input, std::vector<T>& values,
              SortCall sort)
{
    for (auto _ : state) {
        std::copy(input.begin(), input.end(), values.begin());
        const auto start = std::chrono::steady_clock::now();
        sort();
        const auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}

// One row of the ratio table: an input and size, and the thread counts it was run with.
struct Row {
    std::string prefix;  // "int32/10000000/"
    std::vector<unsigned> threads;
};

std::vector<Row>& rows()
{
    static std::vector<Row> all;
    return all;
}
std::vector<std::string>& parallel_sort_names()
{
    static std::vector<std::string> all;
    return all;
}

// Registered as input/size/sort for the single-threaded ones and input/size/sort/threads
// for the others, e.g. "int32/10000000/msort::parallel/4". The input is made once, when
// the first of its benchmarks runs, and kept for the others.
template <typename T, typename Less>
void register_sorts(const char* input_name, std::vector<T> (*make)(std::size_t), std::size_t count,
                    const std::vector<unsigned>& thread_counts, bool parallel_only_ours)
{
    const std::string prefix = std::string(input_name) + "/" + std::to_string(count) + "/";
    rows().push_back(Row{prefix, thread_counts});
    auto input = std::make_shared<std::vector<T>>();
    auto prepare = [input, make, count]() -> const std::vector<T>& {
        if (input->empty()) {
            *input = make(count);
        }
        return *input;
    };
    for (const Sort<T>& sort : sorts<T, Less>()) {
        if (sort.parallel && parallel_only_ours && std::strcmp(sort.name, "msort::parallel") != 0) {
            continue;
        }
        const std::vector<unsigned> runs = sort.parallel ? thread_counts : std::vector<unsigned>{0};
        if (sort.parallel && std::find(parallel_sort_names().begin(), parallel_sort_names().end(),
                                       sort.name) == parallel_sort_names().end()) {
            parallel_sort_names().emplace_back(sort.name);
        }
        for (const unsigned threads : runs) {
            std::string name = prefix + sort.name;
            if (threads != 0) {
                name += "/" + std::to_string(threads);
            }
            // Google Benchmark 1.7 takes the name only as a C string.
            benchmark::RegisterBenchmark(name.c_str(),  // NOLINT(readability-redundant-string-cstr)
                                         [prepare, sort, threads, count](benchmark::State& state) {
                                             const std::vector<T>& data = prepare();
                                             std::vector<T> values(count);
                                             std::vector<T> scratch(count);
                                             run_sort(state, data, values,
                                                      [&] { sort.sort(values, scratch, threads); });
                                         })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
        }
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

// The usual console table, then each time over the single-threaded std::stable_sort's on
// the same input and size, and ours over std::stable_sort(par)'s; with repetitions, the
// medians.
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
            "\nTime relative to the single-threaded std::stable_sort (lower is faster); "
            "%u hardware threads\n",
            std::thread::hardware_concurrency());
        std::printf("%-28s %7s %8s %8s", "input/size", "threads", "msort", "msort::par");
        for (const std::string& name : parallel_sort_names()) {
            if (name != "msort::parallel") {
                std::printf(" %*s", width(name), name.c_str());
            }
        }
        std::printf(" %12s %10s\n", "par/std(par)", "par/msort");
        for (const Row& row : rows()) {
            const double reference = median(row.prefix + "std::stable_sort");
            if (reference <= 0) {
                continue;
            }
            const double ours_sequential = median(row.prefix + "msort");
            for (const unsigned threads : row.threads) {
                const std::string suffix = "/" + std::to_string(threads);
                const double ours = median(row.prefix + "msort::parallel" + suffix);
                std::printf("%-28s %7u", row.prefix.c_str(), threads);
                print_ratio(ours_sequential, reference, 8);
                print_ratio(ours, reference, 10);
                for (const std::string& name : parallel_sort_names()) {
                    if (name != "msort::parallel") {
                        std::string full = row.prefix;
                        full += name;
                        full += suffix;
                        print_ratio(median(full), reference, width(name));
                    }
                }
                print_ratio(ours, median(row.prefix + "std::stable_sort(par)" + suffix), 12);
                // How many times faster than the sequential msort.
                print_ratio(ours_sequential, ours, 10);
                std::printf("\n");
            }
        }
        static_cast<void>(std::fflush(stdout));
    }

private:
    static int width(const std::string& name) { return std::max(static_cast<int>(name.size()), 6); }

    static void print_ratio(double time, double reference, int columns)
    {
        if (time > 0 && reference > 0) {
            std::printf(" %*.2fx", columns - 1, time / reference);
        } else {
            std::printf(" %*s", columns, "-");
        }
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
    // --smoke is ours; the rest goes to Google Benchmark.
    bool smoke = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) {
            smoke = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    const unsigned all = std::max(1U, std::thread::hardware_concurrency());
    std::vector<unsigned> thread_counts{4};
    if (all != 4) {
        thread_counts.push_back(all);
    }
    using Int32Less = std::less<std::int32_t>;
    const auto random_int32 = random_numbers<std::int32_t>;
    if (smoke) {
        register_sorts<std::int32_t, Int32Less>("int32", random_int32, 100000, thread_counts,
                                                false);
        register_sorts<double, std::less<double>>("double", random_numbers<double>, 100000,
                                                  thread_counts, false);
        register_sorts<Record, ByKey>("record", random_records, 100000, thread_counts, false);
        register_sorts<std::string, std::less<std::string>>("string", random_strings, 100000,
                                                            thread_counts, false);
    } else {
        // Around the threshold: ours alone, against its own sequential sort.
        for (const std::size_t count : {20000U, 50000U, 200000U, 1000000U}) {
            register_sorts<std::int32_t, Int32Less>("int32", random_int32, count, thread_counts,
                                                    true);
        }
        constexpr std::size_t LONG = 10000000;
        register_sorts<std::int32_t, Int32Less>("int32", random_int32, LONG, thread_counts, false);
        register_sorts<std::int32_t, Int32Less>("int32", random_int32, 10 * LONG, thread_counts,
                                                false);
        register_sorts<std::uint32_t, std::less<std::uint32_t>>(
            "uint32", random_numbers<std::uint32_t>, LONG, thread_counts, false);
        register_sorts<float, std::less<float>>("float", random_numbers<float>, LONG, thread_counts,
                                                false);
        register_sorts<std::int64_t, std::less<std::int64_t>>("int64", random_numbers<std::int64_t>,
                                                              LONG, thread_counts, false);
        register_sorts<std::uint64_t, std::less<std::uint64_t>>(
            "uint64", random_numbers<std::uint64_t>, LONG, thread_counts, false);
        register_sorts<double, std::less<double>>("double", random_numbers<double>, LONG,
                                                  thread_counts, false);
        // Descending, on the kernels' other order.
        register_sorts<std::int32_t, std::greater<std::int32_t>>("int32_descending", random_int32,
                                                                 LONG, thread_counts, false);
        register_sorts<double, std::greater<double>>("double_descending", random_numbers<double>,
                                                     LONG, thread_counts, false);
        // 8- and 16-bit integers, counted: around where threads start to pay (ours alone),
        // and long.
        for (const std::size_t count : {200000U, 1000000U}) {
            register_sorts<std::int16_t, std::less<std::int16_t>>(
                "int16", random_numbers<std::int16_t>, count, thread_counts, true);
            register_sorts<std::uint8_t, std::less<std::uint8_t>>(
                "uint8", random_numbers<std::uint8_t>, count, thread_counts, true);
        }
        register_sorts<std::int16_t, std::less<std::int16_t>>("int16", random_numbers<std::int16_t>,
                                                              LONG, thread_counts, false);
        register_sorts<std::uint8_t, std::less<std::uint8_t>>("uint8", random_numbers<std::uint8_t>,
                                                              LONG, thread_counts, false);
        register_sorts<Record, ByKey>("record", random_records, LONG, thread_counts, false);
        register_sorts<std::string, std::less<std::string>>("string", random_strings, LONG / 10,
                                                            thread_counts, false);
    }
    std::printf("%u hardware threads; threads timed:", all);
    for (const unsigned threads : thread_counts) {
        std::printf(" %u", threads);
    }
    std::printf("\n");
    benchmark::AddCustomContext("hardware_threads", std::to_string(all));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
