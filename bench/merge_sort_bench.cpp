// merge_sort against what a C++ user would pick instead, std::stable_sort and std::sort,
// on int32 arrays of several sizes and shapes, side by side in one run. After the usual
// table it prints each time as a ratio to std::stable_sort on the same input.
//
// The scratch array's placement against the values can matter (copies between two
// arrays whose addresses agree modulo 4 KiB are slow on some processors), so one family
// runs merge_sort with scratch at several such offsets.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "merge_sort.h"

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

const Input INPUTS[] = {
    {"random", random_values},
    {"sorted", sorted_values},
    {"reversed", reversed_values},
    {"few_distinct", few_distinct_values},
    {"nearly_sorted", nearly_sorted_values},
    {"organ_pipe", organ_pipe_values},
};

const std::size_t SIZES[] = {1000, 10000, 100000, 1000000, 10000000};

// Several different inputs of each kind, taken in turn: on one input sorted over and
// over, a branch predictor learns the comparisons of a small array by heart, and the
// branchy sorts would look faster than they are.
std::vector<Values> make_samples(const Input& input, std::size_t count)
{
    constexpr std::size_t ELEMENTS_IN_SAMPLES = std::size_t{1} << 21;
    const std::size_t samples = std::clamp<std::size_t>(ELEMENTS_IN_SAMPLES / count, 1, 1024);
    std::vector<Values> all;
    for (unsigned seed = 1; seed <= samples; ++seed) {
        all.push_back(input.make(count, seed));
    }
    return all;
}

// Each iteration copies the next sample into place untimed, then times the sort alone.
template <typename Sort>
void run_sort(benchmark::State& state, const std::vector<Values>& samples, std::int32_t* values,
              Sort sort)
{
    std::size_t next = 0;
    for (auto _ : state) {
        const Values& input = samples[next];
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

void register_sorts(const Input& input, std::size_t count)
{
    const std::string prefix = std::string(input.name) + "/" + std::to_string(count) + "/";
    const auto add = [](const std::string& name, auto function) {
        benchmark::RegisterBenchmark(name.c_str(), function)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    };
    add(prefix + "merge_sort", [&input, count](benchmark::State& state) {
        const std::vector<Values> samples = make_samples(input, count);
        Values values(count);
        Values scratch(count);
        run_sort(state, samples, values.data(), [&] {
            merge_sort(values.data(), scratch.data(), static_cast<std::int32_t>(count));
        });
    });
    add(prefix + "std::stable_sort", [&input, count](benchmark::State& state) {
        const std::vector<Values> samples = make_samples(input, count);
        Values values(count);
        run_sort(state, samples, values.data(),
                 [&] { std::stable_sort(values.begin(), values.end()); });
    });
    add(prefix + "std::sort", [&input, count](benchmark::State& state) {
        const std::vector<Values> samples = make_samples(input, count);
        Values values(count);
        run_sort(state, samples, values.data(), [&] { std::sort(values.begin(), values.end()); });
    });
}

// merge_sort on random values with scratch at a given byte offset, modulo 4 KiB, from
// the values; both arrays come out of one 4 KiB-aligned allocation.
void register_placements(const Input& input, std::size_t count)
{
    for (const std::size_t offset : {0U, 16U, 64U, 2048U, 4032U, 4080U}) {
        const std::string name = std::string(input.name) + "/" + std::to_string(count) +
                                 "/merge_sort/scratch_offset_" + std::to_string(offset);
        benchmark::RegisterBenchmark(
            name.c_str(),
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
            })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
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
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                // Named as registered, without the "/manual_time" that the library adds.
                std::string name = run.benchmark_name();
                name = name.substr(0, name.rfind("/manual_time"));
                times_[name].push_back(run.GetAdjustedRealTime());
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nTime relative to std::stable_sort (lower is faster)\n");
        std::printf("%-14s %9s %11s %11s\n", "input", "size", "merge_sort", "std::sort");
        for (const Input& input : INPUTS) {
            for (const std::size_t count : SIZES) {
                const std::string prefix =
                    std::string(input.name) + "/" + std::to_string(count) + "/";
                const double reference = median(prefix + "std::stable_sort");
                if (reference <= 0) {
                    continue;
                }
                std::printf("%-14s %9zu %10.2fx %10.2fx\n", input.name, count,
                            median(prefix + "merge_sort") / reference,
                            median(prefix + "std::sort") / reference);
            }
        }
        static_cast<void>(std::fflush(stdout));
    }

private:
    double median(const std::string& name)
    {
        const auto found = times_.find(name);
        if (found == times_.end()) {
            return 0;
        }
        std::vector<double>& times = found->second;
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

    std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv)
{
    for (const Input& input : INPUTS) {
        for (const std::size_t count : SIZES) {
            register_sorts(input, count);
        }
    }
    // Random and sorted input: the merge path and the copy path.
    register_placements(INPUTS[0], 1000000);
    register_placements(INPUTS[1], 1000000);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
