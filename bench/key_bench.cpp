/*
 * Registers the benchmarks that sort by a number key, argsort, carry a payload array along, or
 * order floats holding NaNs. Each family pairs a function that makes seeded input with a list of
 * named sorts, and register_typed turns every pair into a benchmark and a row of the group's ratio
 * table. Registration only stores closures; input is made and sorted later, when the library runs
 * the benchmarks. Every family includes a sort named "std::stable_sort", because the report
 * divides by the time under that name and drops a row that has none. The argsort sorts also share
 * one output vector, which has to be sized before any of them runs.
 */
#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include <merge_sort/argsort.h>
#include <merge_sort/stable_sort.h>
#include "harness.h"

namespace bench {

namespace {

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

// The payload's 8-byte alignment normally puts 4 bytes of padding after the key, so a record takes
// 24 bytes where the two separate arrays take 4 + 16 per element.
struct KeyAndPayload {
    std::int32_t key;
    Payload payload;
};

std::vector<Record32> random_record32(std::size_t count, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::vector<Record32> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The cast keeps the low 32 bits of each draw, so keys cover the whole int32 range,
        // negatives included. The payload is the input position, which tells records with equal
        // keys apart.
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
        // The cast to int32 comes before the widening to int64 and sets the range: a draw whose
        // low 32 bits are all ones becomes -1. The widest possible span is 2^31 - 1 - (-2^31) =
        // 2^32 - 1, just under the 2^32 this family is about. Without the cast the keys would
        // spread over all of int64.
        values[i] = {static_cast<std::int32_t>(random()), static_cast<std::int64_t>(i)};
    }
    return values;
}

// Works for any T with a `key` member that < can compare. The first two entries name the key by
// projection, the last two hide the same order inside a comparator, so all four must give the same
// result.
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
    // A function-local static, because TypedSort holds a plain function pointer: its lambdas
    // cannot capture an output array, and their parameters offer only values and scratch.
    static std::vector<std::uint32_t> positions;
    return positions;
}

template <typename T>
std::vector<TypedSort<T>> argsorts()
{
    return {
        {"msort::stable_argsort",
         [](T* values, T* /*scratch*/, std::size_t count) {
             // Writes count positions through the iterator and does not grow the vector, so it
             // must already hold that many. The keys are only read.
             msort::stable_argsort(values, values + count, positions_out().begin());
         }},
        {"template_merge",
         [](T* values, T* /*scratch*/, std::size_t count) {
             std::vector<std::uint32_t>& positions = positions_out();
             // The positions must restart at 0, 1, 2, ... on every call, since the last call left
             // them permuted. Starting in ascending order is also what makes a stable sort list
             // equal keys in input order: keys {5, 3, 5} turn {0, 1, 2} into {1, 0, 2}. This fill
             // is part of the measured time.
             std::iota(positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(count),
                       0U);
             msort::stable_sort(
                 positions.begin(), positions.begin() + static_cast<std::ptrdiff_t>(count),
                 [values](std::uint32_t a, std::uint32_t b) { return values[a] < values[b]; });
         }},
        {"std::stable_sort",
         [](T* values, T* /*scratch*/, std::size_t count) {
             std::vector<std::uint32_t>& positions = positions_out();
             // The same refill as in template_merge, so the reference pays for it too.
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
    // This reference points into the vector behind tables(), and adding a group there may move its
    // elements. Do not call table_of for a new group while it is still in use.
    Table& table = table_of(group);
    table.rows.emplace_back("random", count);
    const auto make = [](std::size_t n, unsigned seed) {
        std::mt19937_64 random(seed);
        std::vector<KeyAndPayload> values(n);
        for (std::size_t i = 0; i < n; ++i) {
            // Braced initialisers are evaluated left to right, so the key is drawn before the
            // payload's second half and a seed always yields the same records.
            values[i] = {static_cast<std::int32_t>(random()),
                         {static_cast<std::int64_t>(i), static_cast<std::int64_t>(random())}};
        }
        return values;
    };
    for (const char* sort :
         {"msort::stable_sort_by_key", "msort::stable_sort", "std::stable_sort"}) {
        // This function runs once per size, and from the second size on the names are already
        // present. The check keeps one column per sort.
        if (std::find(table.sorts.begin(), table.sorts.end(), sort) == table.sorts.end()) {
            table.sorts.emplace_back(sort);
        }
        const std::string name = group + "/random/" + std::to_string(count) + "/" + sort;
        // The closure runs after this function has returned, so it captures its own copies. Being
        // a std::string, it also makes the == tests below compare text rather than pointers.
        const std::string which = sort;
        // Google Benchmark 1.7 takes the name only as a C string.
        configure(benchmark::RegisterBenchmark(
            name.c_str(),  // NOLINT(readability-redundant-string-cstr)
            [make, which, count](benchmark::State& state) {
                // Built on each call of this body, before the timed loop, without the cache that
                // samples_of gives the other families. The number of samples falls with size: 2^21
                // / 100000 gives 20, 2^21 / 1000000 gives 2, and for 1000 elements the limit of
                // 1024 applies.
                const auto samples = make_samples_of(make, count);
                std::vector<KeyAndPayload> records(count);
                std::vector<KeyAndPayload> scratch(count);
                std::vector<std::int32_t> keys(count);
                std::vector<Payload> payloads(count);
                std::size_t next = 0;
                for (auto _ : state) {
                    const std::vector<KeyAndPayload>& input = samples[next];
                    next = next + 1 == samples.size() ? 0 : next + 1;
                    // All arrays are refilled whichever sort is chosen. Without this, every
                    // iteration after the first would sort input that is already in order.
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
                    // Which arrays hold the result depends on the branch taken, so all of them are
                    // marked as used; otherwise the compiler might drop work whose result nobody
                    // reads.
                    benchmark::DoNotOptimize(keys.data());
                    benchmark::DoNotOptimize(payloads.data());
                    benchmark::DoNotOptimize(records.data());
                    benchmark::ClobberMemory();
                    // configure selects manual time, so this value is what gets reported and the
                    // refill above stays out of it.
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
        // Keys lie in 0 to 999999, so a million elements contain many equal keys while a thousand
        // contain few. `second` records the input position.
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
    // The NaN places come from a second generator, so the remaining values are exactly those
    // random_of yields for the same seed, as used by the "no_nans" rows. About 10 in 1000 values
    // are replaced.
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
             // Plain < is no strict weak order once NaNs are present, and std::stable_sort
             // requires one, so the reference sorts under nan_last. It is the divisor for the
             // total_order column as well.
             std::stable_sort(values, values + count, msort::nan_last{});
         }},
    };
}

// Registered in the same groups as nan_sorts but under another input name. The group's table holds
// the columns of both lists, and a sort that did not run on a row shows "-" there.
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

// No size here may exceed the length given to positions_out in register_key_families.
const std::size_t KEY_SIZES[] = {1000, 100000, 1000000};

}  // namespace

void register_key_families()
{
    // Must cover the largest count passed to the argsort families, now 1000000, because their
    // sorts write through begin() with no bounds check. Raise it together with KEY_SIZES.
    positions_out().resize(1000000);
    for (const std::size_t count : KEY_SIZES) {
        register_typed<Record32>("record32", "random", random_record32, count,
                                 key_sorts<Record32>(), 0);
        register_typed<Record>("record_narrow", "random", random_narrow_records, count,
                               key_sorts<Record>(), 0);
        // The harness still copies the keys into place before each iteration, untimed, although
        // argsorting leaves them unchanged.
        register_typed<std::int32_t>("argsort_int32", "random", random_of<std::int32_t>, count,
                                     argsorts<std::int32_t>(), 0);
        register_typed<double>("argsort_double", "random", random_of<double>, count,
                               argsorts<double>(), 0);
        register_sort_by_key(count);
    }
    // These families skip the middle size, and both counts are spelled as std::size_t so that the
    // braced list has a single element type.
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

}  // namespace bench
