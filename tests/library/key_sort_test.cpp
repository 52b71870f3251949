// The key path (detail/key_path.h, argsort.h): msort::stable_sort of records by a number key, of
// float and double arrays with zeros of both signs, msort::stable_argsort and
// msort::stable_sort_by_key, each against std::stable_sort on the same input, byte for
// byte (argsort: against std::stable_sort of the positions, comparing through the keys).
// Then the edges of the path: 64-bit keys whose range just fits in 32 bits and just does
// not, NaNs, denormals read as zero, a scratch that cannot hold the pairs, and throwing
// projections and moves. Built as C++17 and, where the compiler has it, C++20.
//
// Not run: ranges of more than 2^32 elements, whose positions would not fit beside their
// keys in the pairs; the path declines them (count > MAX_PAIRS) before reading a key, and
// testing that needs 64 GiB of elements and pairs.

#include <merge_sort/stable_sort.h>

#include <gtest/gtest.h>

#include "support/tracked.h"
#include "test_seams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE__)
#include <xmmintrin.h>
#define KEY_SORT_TEST_HAS_FLUSH_MODE 1
#elif defined(__aarch64__) && (defined(__GNUC__) || defined(__clang__))
#define KEY_SORT_TEST_HAS_FLUSH_MODE 1
#endif

namespace {

using Random = std::mt19937_64;

// Around the key path's threshold (32), the bucket pass's (4096: four buckets of 1024)
// and powers of two; LONG (random keys only: 16 buckets) for the bucket pass at length.
const std::size_t LENGTHS[] = {0, 1, 2, 3, 5, 16, 31, 32, 33, 64, 65, 99, 1000, 4095, 4096, 4097};
constexpr std::size_t LONG = 20000;

enum class Pattern { random, few_distinct, all_equal, ascending, descending, extremes };
const Pattern PATTERNS[] = {Pattern::random,    Pattern::few_distinct, Pattern::all_equal,
                            Pattern::ascending, Pattern::descending,   Pattern::extremes};

// The lengths of a pattern's table rows.
std::vector<std::size_t> lengths_for(Pattern pattern)
{
    std::vector<std::size_t> all(std::begin(LENGTHS), std::end(LENGTHS));
    if (pattern == Pattern::random) {
        all.push_back(LONG);
    }
    return all;
}

template <typename T>
std::uint64_t bits_of(const T& value)
{
    static_assert(sizeof(T) <= 8);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

// A key of type K for the i-th of n elements. Floating point keys of every pattern mix in
// zeros of both signs, infinities and denormals.
template <typename K>
K make_key(Pattern pattern, std::size_t i, std::size_t n, Random& random)
{
    using Limits = std::numeric_limits<K>;
    if constexpr (std::is_floating_point_v<K>) {
        const K specials[] = {K(0),
                              -K(0),
                              Limits::infinity(),
                              -Limits::infinity(),
                              Limits::denorm_min(),
                              -Limits::denorm_min(),
                              Limits::max(),
                              Limits::lowest()};
        switch (pattern) {
        case Pattern::random:
            return random() % 5 == 0 ? specials[random() % 8]
                                     : static_cast<K>(static_cast<std::int32_t>(random())) / K(7);
        case Pattern::few_distinct: return specials[random() % 4];
        case Pattern::all_equal: return i % 2 == 0 ? K(0) : -K(0);
        case Pattern::ascending: return static_cast<K>(i - (i % 3)) - K(10);  // three of each
        case Pattern::descending: return static_cast<K>(n - i) / K(3);
        case Pattern::extremes: return specials[random() % 8];
        }
        return K(0);
    } else if constexpr (std::is_same_v<K, bool>) {
        return pattern == Pattern::all_equal ? true : (random() & 1U) != 0;
    } else {
        switch (pattern) {
        case Pattern::random: return static_cast<K>(random());
        case Pattern::few_distinct: return static_cast<K>(random() % 4);
        case Pattern::all_equal: return static_cast<K>(7);
        case Pattern::ascending: return static_cast<K>(i / 3);
        case Pattern::descending: return static_cast<K>((n - i) / 3);
        case Pattern::extremes: return random() % 2 == 0 ? Limits::min() : Limits::max();
        }
        return K(0);
    }
}

// Records large enough (24 bytes or more) for a lent scratch to hold the pairs.
template <typename K>
struct Wide {
    K key;
    std::int64_t id;
    std::int64_t more;
};

// An 8-byte record: a lent scratch cannot hold the pairs, its own memory can.
template <typename K>
struct Narrow {
    K key;
    std::int32_t id;
};

// One row of the table: a key type and a comparator.
template <typename K, typename Comp>
struct Case {
    using Key = K;
    static Comp comp() { return Comp{}; }
};

template <typename Record>
bool same_record(const Record& a, const Record& b)
{
    return bits_of(a.key) == bits_of(b.key) && a.id == b.id;
}

template <typename Record, typename Comp>
std::vector<Record> sorted_by_reference(std::vector<Record> records, Comp comp)
{
    std::stable_sort(records.begin(), records.end(),
                     [&comp](const Record& a, const Record& b) { return comp(a.key, b.key); });
    return records;
}

template <typename Record>
std::vector<Record> make_records(Pattern pattern, std::size_t n, unsigned seed)
{
    using K = decltype(Record{}.key);
    Random random(seed);
    std::vector<Record> records(n);
    for (std::size_t i = 0; i < n; ++i) {
        records[i].key = make_key<K>(pattern, i, n, random);
        records[i].id = static_cast<std::int32_t>(i);
    }
    return records;
}

template <typename Records>
testing::AssertionResult same_records(const Records& got, const Records& expected)
{
    if (got.size() != expected.size()) {
        return testing::AssertionFailure() << "sizes differ";
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (!same_record(got[i], expected[i])) {
            return testing::AssertionFailure() << "element " << i << " differs";
        }
    }
    return testing::AssertionSuccess();
}

template <typename C>
class EveryKey : public testing::Test {
    // The type parameter is the whole case: nothing to set up.
};

// The typed comparators are cases of their own (the key path takes them too).
// NOLINTBEGIN(modernize-use-transparent-functors)
#ifdef __clang_analyzer__
// clang's static analyzer (in clang-tidy) follows every instantiation path by path, which
// for the whole table takes minutes: there a few rows stand for it.
using Cases = testing::Types<Case<std::int32_t, std::less<>>, Case<float, std::greater<float>>,
                             Case<std::int64_t, std::less<>>, Case<bool, std::greater<>>>;
#else
using Cases = testing::Types<
    Case<std::int32_t, std::less<>>, Case<std::int32_t, std::greater<std::int32_t>>,
    Case<std::uint32_t, std::less<std::uint32_t>>, Case<std::uint32_t, std::greater<>>,
    Case<std::int16_t, std::less<>>, Case<std::uint16_t, std::greater<>>,
    Case<std::int8_t, std::greater<>>, Case<unsigned char, std::less<>>, Case<char, std::less<>>,
    Case<bool, std::greater<>>, Case<char32_t, std::less<>>, Case<wchar_t, std::greater<>>,
    Case<float, std::less<>>, Case<float, std::greater<float>>, Case<std::int64_t, std::less<>>,
    Case<std::int64_t, std::greater<>>, Case<std::uint64_t, std::less<>>,
    Case<unsigned long long, std::greater<unsigned long long>>, Case<long, std::less<long>>,
    Case<double, std::less<>>, Case<double, std::greater<>>,
    // A typed comparator of another type than the key's: the template merge.
    Case<std::int32_t, std::less<std::int64_t>>>;
#endif
// NOLINTEND(modernize-use-transparent-functors)
TYPED_TEST_SUITE(EveryKey, Cases, testing::internal::DefaultNameGenerator);

// Records by their key through a member projection, in a lent scratch and in one of the
// sort's own, the wide ones between guards; the lent scratch afterwards holds records of
// the input or what it held before (valid elements, as promised), whatever the path did
// with its bytes.
TYPED_TEST(EveryKey, RecordsSortLikeStdStableSort)
{
    using K = typename TypeParam::Key;
    unsigned seed = 1;
    for (const Pattern pattern : PATTERNS) {
        for (const std::size_t n : lengths_for(pattern)) {
            const auto input = make_records<Wide<K>>(pattern, n, seed);
            const auto expected = sorted_by_reference(input, TypeParam::comp());

            constexpr std::size_t GUARD = 3;
            const Wide<K> guard{K(1), -1, -1};
            std::vector<Wide<K>> values(n + (2 * GUARD), guard);
            std::vector<Wide<K>> scratch(n + (2 * GUARD), guard);
            std::copy(input.begin(), input.end(), values.begin() + GUARD);
            msort::stable_sort(values.begin() + GUARD, values.end() - GUARD,
                               scratch.begin() + GUARD, TypeParam::comp(), &Wide<K>::key);
            const std::vector<Wide<K>> got(values.begin() + GUARD, values.end() - GUARD);
            ASSERT_TRUE(same_records(got, expected))
                << n << " elements, pattern " << static_cast<int>(pattern);
            for (std::size_t i = 0; i < GUARD; ++i) {
                ASSERT_TRUE(same_record(values[i], guard) &&
                            same_record(values[values.size() - 1 - i], guard));
                ASSERT_TRUE(same_record(scratch[i], guard) &&
                            same_record(scratch[scratch.size() - 1 - i], guard));
            }
            for (std::size_t i = GUARD; i < GUARD + n; ++i) {
                // What it held before (the shortest sorts leave it), or one of the records.
                const auto id = static_cast<std::size_t>(scratch[i].id);
                ASSERT_TRUE(same_record(scratch[i], guard) ||
                            (id < n && same_record(scratch[i], input[id])))
                    << "scratch element " << i;
            }

            auto own = input;
            msort::stable_sort(own.begin(), own.end(), TypeParam::comp(), &Wide<K>::key);
            ASSERT_TRUE(same_records(own, expected)) << n << " elements, allocating";

            const auto narrow_input = make_records<Narrow<K>>(pattern, n, seed);
            const auto narrow_expected = sorted_by_reference(narrow_input, TypeParam::comp());
            auto narrow = narrow_input;
            msort::stable_sort(narrow.begin(), narrow.end(), TypeParam::comp(), &Narrow<K>::key);
            ASSERT_TRUE(same_records(narrow, narrow_expected)) << n << " narrow, allocating";
            narrow = narrow_input;
            std::vector<Narrow<K>> narrow_scratch(n);
            msort::stable_sort(narrow.begin(), narrow.end(), narrow_scratch.begin(),
                               TypeParam::comp(), &Narrow<K>::key);
            ASSERT_TRUE(same_records(narrow, narrow_expected)) << n << " narrow, lent";

            std::deque<Wide<K>> in_deque(input.begin(), input.end());
            msort::stable_sort(in_deque.begin(), in_deque.end(), TypeParam::comp(), &Wide<K>::key);
            ASSERT_TRUE(
                same_records(std::vector<Wide<K>>(in_deque.begin(), in_deque.end()), expected))
                << n << " elements in a deque";
#ifdef MSORT_HAS_RANGES
            auto ranged = input;
            msort::stable_sort(ranged, TypeParam::comp(), &Wide<K>::key);
            ASSERT_TRUE(same_records(ranged, expected)) << n << " elements, range form";
#endif
            ++seed;
        }
    }
}

// Keys in a container of their own; bool's in a deque, as std::vector<bool> holds no bools.
template <typename K>
using Keys = std::conditional_t<std::is_same_v<K, bool>, std::deque<bool>, std::vector<K>>;

template <typename Container, typename Comp>
std::vector<std::size_t> positions_by_reference(const Container& keys, Comp comp)
{
    std::vector<std::size_t> positions(keys.size());
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    std::stable_sort(positions.begin(), positions.end(),
                     [&](std::size_t a, std::size_t b) { return comp(keys[a], keys[b]); });
    return positions;
}

template <typename K>
Keys<K> make_keys(Pattern pattern, std::size_t n, unsigned seed)
{
    Random random(seed);
    Keys<K> keys(n);
    for (std::size_t i = 0; i < n; ++i) {
        keys[i] = make_key<K>(pattern, i, n, random);
    }
    return keys;
}

TYPED_TEST(EveryKey, ArgsortGivesStdStableSortsPositions)
{
    using K = typename TypeParam::Key;
    unsigned seed = 100;
    for (const Pattern pattern : PATTERNS) {
        for (const std::size_t n : lengths_for(pattern)) {
            const auto keys = make_keys<K>(pattern, n, seed++);
            const auto expected = positions_by_reference(keys, TypeParam::comp());
            std::vector<std::uint32_t> positions(n + 1, 12345);
            const auto end = msort::stable_argsort(keys.begin(), keys.end(), positions.begin(),
                                                   TypeParam::comp());
            ASSERT_EQ(end, positions.begin() + static_cast<std::ptrdiff_t>(n));
            ASSERT_EQ(positions.back(), 12345U) << "written past the end";
            positions.pop_back();
            ASSERT_TRUE(std::equal(positions.begin(), positions.end(), expected.begin()))
                << n << " keys, pattern " << static_cast<int>(pattern);

            // Records through a projection, into a deque of another integer type.
            const auto records = make_records<Wide<K>>(pattern, n, seed);
            const auto record_keys = [&] {
                Keys<K> all;
                for (const auto& r : records) {
                    all.push_back(r.key);
                }
                return all;
            }();
            std::deque<std::int64_t> in_deque(n);
            msort::stable_argsort(records.begin(), records.end(), in_deque.begin(),
                                  TypeParam::comp(), &Wide<K>::key);
            ASSERT_TRUE(std::equal(
                in_deque.begin(), in_deque.end(),
                positions_by_reference(record_keys, TypeParam::comp()).begin(),
                [](std::int64_t a, std::size_t b) { return static_cast<std::size_t>(a) == b; }))
                << n << " records, pattern " << static_cast<int>(pattern);
#ifdef MSORT_HAS_RANGES
            std::vector<std::size_t> ranged(n);
            msort::stable_argsort(keys, ranged, TypeParam::comp());
            ASSERT_EQ(ranged, expected) << n << " keys, range form";
#endif
        }
    }
}

// Keys and a payload that remembers where it was: sorted with the keys, it must say which
// key it came with.
TYPED_TEST(EveryKey, SortByKeyMovesTheValuesWithTheirKeys)
{
    using K = typename TypeParam::Key;
    unsigned seed = 200;
    for (const Pattern pattern : PATTERNS) {
        for (const std::size_t n : lengths_for(pattern)) {
            const auto input_keys = make_keys<K>(pattern, n, seed++);
            const auto order = positions_by_reference(input_keys, TypeParam::comp());
            Keys<K> keys = input_keys;
            std::vector<std::string> names(n);
            std::vector<Narrow<std::int32_t>> small(n);
            for (std::size_t i = 0; i < n; ++i) {
                names[i] = "value " + std::to_string(i);
                small[i] = {static_cast<std::int32_t>(i), static_cast<std::int32_t>(i)};
            }
            msort::stable_sort_by_key(keys.begin(), keys.end(), names.begin(), TypeParam::comp());
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(bits_of(keys[i]), bits_of(input_keys[order[i]])) << i << " of " << n;
                ASSERT_EQ(names[i], "value " + std::to_string(order[i])) << i << " of " << n;
            }
            keys = input_keys;
            std::deque<Narrow<std::int32_t>> in_deque(small.begin(), small.end());
            msort::stable_sort_by_key(keys.begin(), keys.end(), in_deque.begin(),
                                      TypeParam::comp());
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(bits_of(keys[i]), bits_of(input_keys[order[i]])) << i << " of " << n;
                ASSERT_EQ(static_cast<std::size_t>(in_deque[i].id), order[i]) << i << " of " << n;
            }
#ifdef MSORT_HAS_RANGES
            keys = input_keys;
            msort::stable_sort_by_key(keys, small, TypeParam::comp());
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(static_cast<std::size_t>(small[i].id), order[i]) << i << " of " << n;
            }
#endif
        }
    }
}

// ---- 64-bit keys: the range that fits ------------------------------------------------

// Keys drawn from {low, low + span}, plus the values between at random: the range is
// span + 1 values, so span = 2^32 - 1 just fits, 2^32 just does not. Both ends of the
// type's range, both orders.
TEST(WideKeys, RangesThatJustFitAndJustDoNot)
{
    constexpr std::int64_t FITS = 0xFFFFFFFFLL;
    constexpr std::int64_t DOES_NOT = 0x100000000LL;
    constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
    struct Row {
        std::int64_t low;
        std::int64_t span;
    };
    const Row rows[] = {
        {0, FITS},   {0, DOES_NOT},   {-5, FITS},         {-5, DOES_NOT},
        {MIN, FITS}, {MIN, DOES_NOT}, {MAX - FITS, FITS}, {MAX - DOES_NOT, DOES_NOT},
        {7, 0}};
    Random random(3);
    for (const Row& row : rows) {
        for (const std::size_t n : {33U, 1000U, 5000U}) {
            std::vector<Wide<std::int64_t>> records(n);
            std::vector<std::int64_t> keys(n);
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t pick = random() % 4;
                const std::int64_t offset =
                    pick == 0   ? 0
                    : pick == 1 ? row.span
                                : static_cast<std::int64_t>(
                                      random() % (static_cast<std::uint64_t>(row.span) + 1));
                keys[i] = row.low + offset;
                records[i] = {keys[i], static_cast<std::int64_t>(i), 0};
            }
            for (const bool ascending : {true, false}) {
                const auto comp = [ascending](std::int64_t a, std::int64_t b) {
                    return ascending ? a < b : a > b;
                };
                const auto expected = sorted_by_reference(records, comp);
                auto sorted = records;
                std::vector<Wide<std::int64_t>> scratch(n);
                if (ascending) {
                    msort::stable_sort(sorted.begin(), sorted.end(), scratch.begin(), std::less<>{},
                                       &Wide<std::int64_t>::key);
                } else {
                    msort::stable_sort(sorted.begin(), sorted.end(), scratch.begin(),
                                       std::greater<>{}, &Wide<std::int64_t>::key);
                }
                ASSERT_TRUE(same_records(sorted, expected))
                    << "low " << row.low << " span " << row.span << ", " << n;
                std::vector<std::size_t> positions(n);
                if (ascending) {
                    msort::stable_argsort(keys.begin(), keys.end(), positions.begin());
                } else {
                    msort::stable_argsort(keys.begin(), keys.end(), positions.begin(),
                                          std::greater<>{});
                }
                ASSERT_EQ(positions, positions_by_reference(keys, comp))
                    << "low " << row.low << " span " << row.span << ", " << n;
            }
        }
    }
}

// Doubles whose bits lie close together: near 1.0, and denormals of both signs with both
// zeros (their ordered bits lie close, across zero); and doubles far apart.
TEST(WideKeys, DoublesCloseTogetherAndFarApart)
{
    Random random(4);
    for (const int shape : {0, 1, 2}) {
        const std::size_t n = 3000;
        std::vector<Wide<double>> records(n);
        for (std::size_t i = 0; i < n; ++i) {
            double key = 0;
            const std::uint64_t small = random() % 1000;
            if (shape == 0) {
                const std::uint64_t bits = bits_of(1.0) + small;
                std::memcpy(&key, &bits, sizeof key);
            } else if (shape == 1) {
                key = std::numeric_limits<double>::denorm_min() * static_cast<double>(small % 9);
                key = random() % 2 == 0 ? key : -key;
            } else {
                key = static_cast<double>(static_cast<std::int64_t>(random())) * 1e-3;
            }
            records[i] = {key, static_cast<std::int64_t>(i), 0};
        }
        const auto expected = sorted_by_reference(records, std::greater<>{});
        auto sorted = records;
        msort::stable_sort(sorted.begin(), sorted.end(), std::greater<>{}, &Wide<double>::key);
        ASSERT_TRUE(same_records(sorted, expected)) << "shape " << shape;
    }
}

// ---- Floating point arrays and keys with zeros of both signs, and NaNs ------------------

template <typename T>
void expect_same_bytes(const std::vector<T>& got, const std::vector<T>& expected, const char* what)
{
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(bits_of(got[i]), bits_of(expected[i])) << what << ", element " << i;
    }
}

template <typename T>
void check_arrays_with_zeros()
{
    unsigned seed = 300;
    for (const Pattern pattern : PATTERNS) {
        for (const std::size_t n : lengths_for(pattern)) {
            const auto input = make_keys<T>(pattern, n, seed++);
            for (const bool ascending : {true, false}) {
                auto expected = input;
                auto lent = input;
                auto own = input;
                std::vector<T> scratch(n);
                if (ascending) {
                    std::stable_sort(expected.begin(), expected.end());
                    msort::stable_sort(lent.begin(), lent.end(), scratch.begin());
                    msort::stable_sort(own.begin(), own.end());
                } else {
                    std::stable_sort(expected.begin(), expected.end(), std::greater<>{});
                    msort::stable_sort(lent.begin(), lent.end(), scratch.begin(), std::greater<>{});
                    msort::stable_sort(own.begin(), own.end(), std::greater<T>{});
                }
                expect_same_bytes(lent, expected, "lent scratch");
                expect_same_bytes(own, expected, "own scratch");
            }
        }
    }
}

TEST(FloatingPointArrays, ZerosOfBothSignsKeepTheirOrder)
{
    check_arrays_with_zeros<float>();
    check_arrays_with_zeros<double>();
}

// With NaNs, < is no strict weak order and std::stable_sort's answer is its own; the key
// path and the zeros' path must leave the array to the template merge, whose bytes a
// comparator it does not know gives.
template <typename T>
void check_nans()
{
    Random random(5);
    for (const std::size_t n : {40U, 1000U, 5000U}) {
        std::vector<T> values(n);
        std::vector<Wide<T>> records(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t pick = random() % 10;
            values[i] = pick == 0   ? std::numeric_limits<T>::quiet_NaN()
                        : pick == 1 ? T(0)
                        : pick == 2 ? -T(0)
                                    : static_cast<T>(random() % 50);
            records[i] = {values[i], static_cast<std::int64_t>(i), 0};
        }
        const auto less = [](T a, T b) { return a < b; };
        auto expected = values;
        msort::stable_sort(expected.begin(), expected.end(), less);
        auto sorted = values;
        msort::stable_sort(sorted.begin(), sorted.end());
        expect_same_bytes(sorted, expected, "array with NaNs");

        auto expected_records = records;
        msort::stable_sort(expected_records.begin(), expected_records.end(),
                           [](const Wide<T>& a, const Wide<T>& b) { return a.key < b.key; });
        auto sorted_records = records;
        std::vector<Wide<T>> scratch(n);
        msort::stable_sort(sorted_records.begin(), sorted_records.end(), scratch.begin(),
                           std::less<>{}, &Wide<T>::key);
        ASSERT_TRUE(same_records(sorted_records, expected_records)) << n << " records, NaNs";

        std::vector<std::size_t> expected_positions(n);
        std::iota(expected_positions.begin(), expected_positions.end(), std::size_t{0});
        msort::stable_sort(expected_positions.begin(), expected_positions.end(),
                           [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
        std::vector<std::size_t> positions(n);
        msort::stable_argsort(values.begin(), values.end(), positions.begin());
        ASSERT_EQ(positions, expected_positions) << n << " keys, NaNs";
    }
}

TEST(FloatingPointKeys, NaNsLeaveTheSortToTheTemplateMerge)
{
    check_nans<float>();
    check_nans<double>();
}

#ifdef KEY_SORT_TEST_HAS_FLUSH_MODE
// Sets the processor's mode in which denormal inputs read as zero, and puts the old one
// back when it goes.
class DenormalsAsZero {
public:
    DenormalsAsZero()
    {
#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE__)
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | (1U << 6U));  // DAZ
#else
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(saved_));
        const std::uint64_t flushing = saved_ | (std::uint64_t{1} << 24U);  // FZ
        __asm__ __volatile__("msr fpcr, %0" : : "r"(flushing));
#endif
    }
    DenormalsAsZero(const DenormalsAsZero&) = delete;
    DenormalsAsZero& operator=(const DenormalsAsZero&) = delete;
    DenormalsAsZero(DenormalsAsZero&&) = delete;
    DenormalsAsZero& operator=(DenormalsAsZero&&) = delete;
    ~DenormalsAsZero()
    {
#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE__)
        _mm_setcsr(saved_);
#else
        __asm__ __volatile__("msr fpcr, %0" : : "r"(saved_));
#endif
    }

private:
#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE__)
    unsigned saved_ = 0;
#else
    std::uint64_t saved_ = 0;
#endif
};

// With denormals read as zero, comparisons find them equal to both zeros, and the sort
// must order them as the comparisons say: float keys and float arrays with zeros of both
// signs then leave the key path, and give what std::stable_sort gives in the same mode.
TEST(FloatingPointKeys, DenormalsReadAsZeroAreZeros)
{
    Random random(6);
    const std::size_t n = 2000;
    std::vector<float> keys(n);
    std::vector<Wide<float>> records(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float denormal =
            std::numeric_limits<float>::denorm_min() * static_cast<float>(1 + (random() % 5));
        const std::uint64_t pick = random() % 4;
        keys[i] = pick == 0 ? denormal : pick == 1 ? -denormal : pick == 2 ? 0.0F : -0.0F;
        keys[i] = random() % 3 == 0 ? static_cast<float>(random() % 3) - 1.0F : keys[i];
        records[i] = {keys[i], static_cast<std::int64_t>(i), 0};
    }
    const DenormalsAsZero mode;
    auto expected = keys;
    std::stable_sort(expected.begin(), expected.end());
    auto sorted = keys;
    std::vector<float> scratch(n);
    msort::stable_sort(sorted.begin(), sorted.end(), scratch.begin());
    expect_same_bytes(sorted, expected, "float array");

    const auto expected_records = sorted_by_reference(records, std::less<>{});
    auto sorted_records = records;
    msort::stable_sort(sorted_records.begin(), sorted_records.end(), std::less<>{},
                       &Wide<float>::key);
    ASSERT_TRUE(same_records(sorted_records, expected_records));

    std::vector<std::size_t> positions(n);
    msort::stable_argsort(keys.begin(), keys.end(), positions.begin());
    ASSERT_EQ(positions, positions_by_reference(keys, std::less<>{}));
}
#endif

// ---- A lent scratch that cannot hold the pairs ------------------------------------------

// 20 bytes, aligned to 4: at an odd element the scratch is not aligned for the pairs, and
// the template merge sorts; at an even one the key path does. Both give the same bytes.
struct Unaligned {
    std::int32_t key;
    std::int32_t id;
    std::int32_t more[3];
};

TEST(LentScratch, MisalignedForThePairsStillSorts)
{
    Random random(7);
    const std::size_t n = 1000;
    std::vector<Unaligned> input(n);
    for (std::size_t i = 0; i < n; ++i) {
        input[i] = {static_cast<std::int32_t>(random() % 100), static_cast<std::int32_t>(i), {}};
    }
    const auto expected = sorted_by_reference(input, std::less<>{});
    for (const std::size_t offset : {0U, 1U, 2U, 3U}) {
        auto values = input;
        std::vector<Unaligned> scratch(n + offset);
        msort::stable_sort(values.begin(), values.end(),
                           scratch.begin() + static_cast<std::ptrdiff_t>(offset), std::less<>{},
                           &Unaligned::key);
        ASSERT_TRUE(same_records(values, expected)) << "scratch at element " << offset;
    }
}

// ---- String keys ------------------------------------------------------------------------

enum class Text { random_bytes, two_letters, short_ones, shared_prefix, few_distinct, all_equal };
const Text TEXTS[] = {Text::random_bytes,  Text::two_letters,  Text::short_ones,
                      Text::shared_prefix, Text::few_distinct, Text::all_equal};

// Strings with every byte value (zeros among them, and bytes above 127, which compare as
// unsigned), strings of two letters (many equal keys of four bytes), of 0 to 2 bytes (their
// ends inside the key), with a long prefix in common, few distinct and all equal (where the
// path leaves the sort to the template merge).
std::vector<std::string> make_texts(Text text, std::size_t n, unsigned seed)
{
    Random random(seed);
    std::vector<std::string> texts(n);
    for (std::string& t : texts) {
        switch (text) {
        case Text::random_bytes:
            t.assign(random() % 12, ' ');
            for (char& c : t) {
                c = static_cast<char>(random() % 256);
            }
            break;
        case Text::two_letters:
            t.assign(3 + (random() % 6), ' ');
            for (char& c : t) {
                c = static_cast<char>('a' + (random() % 2));
            }
            break;
        case Text::short_ones: t.assign(random() % 3, static_cast<char>(random() % 3)); break;
        case Text::shared_prefix:
            t = "https://example.org/" + std::to_string(random() % 5000);
            break;
        case Text::few_distinct: t = std::string(1 + (random() % 3), 'q'); break;
        case Text::all_equal: t = "same"; break;
        }
    }
    return texts;
}

struct Named {
    std::string name;
    std::int64_t id;
};

TEST(StringKeys, EveryFormSortsLikeStdStableSort)
{
    unsigned seed = 500;
    for (const Text text : TEXTS) {
        for (const std::size_t n : {0U, 1U, 2U, 31U, 32U, 33U, 1000U, 5000U}) {
            const auto input = make_texts(text, n, seed++);
            for (const bool ascending : {true, false}) {
                const auto comp = [ascending](const auto& a, const auto& b) {
                    return ascending ? a < b : b < a;
                };
                auto expected = input;
                std::stable_sort(expected.begin(), expected.end(), comp);
                const auto order = positions_by_reference(input, comp);
                const auto where = [&] {
                    return testing::Message() << n << " texts of kind " << static_cast<int>(text)
                                              << (ascending ? ", ascending" : ", descending");
                };

                auto own = input;
                std::vector<std::string> scratch(n);
                auto lent = input;
                std::vector<std::size_t> positions(n);
                std::vector<std::string_view> views(input.begin(), input.end());
                std::vector<std::size_t> view_positions(n);
                std::vector<Named> records(n);
                for (std::size_t i = 0; i < n; ++i) {
                    records[i] = {input[i], static_cast<std::int64_t>(i)};
                }
                auto keys = input;
                std::vector<std::int64_t> values(n);
                std::iota(values.begin(), values.end(), std::int64_t{0});
                // By value: the projection gives a temporary string each time.
                const auto name_of = [](const Named& r) { return r.name; };
                if (ascending) {
                    msort::stable_sort(own.begin(), own.end());
                    msort::stable_sort(lent.begin(), lent.end(), scratch.begin());
                    msort::stable_argsort(input.begin(), input.end(), positions.begin());
                    msort::stable_argsort(views.begin(), views.end(), view_positions.begin(),
                                          std::less<std::string_view>{});
                    msort::stable_sort(records.begin(), records.end(), std::less<>{}, name_of);
                    msort::stable_sort_by_key(keys.begin(), keys.end(), values.begin());
                } else {
                    msort::stable_sort(own.begin(), own.end(), std::greater<>{});
                    msort::stable_sort(lent.begin(), lent.end(), scratch.begin(), std::greater<>{});
                    msort::stable_argsort(input.begin(), input.end(), positions.begin(),
                                          std::greater<std::string>{});
                    msort::stable_argsort(views.begin(), views.end(), view_positions.begin(),
                                          std::greater<>{});
                    msort::stable_sort(records.begin(), records.end(), std::greater<>{},
                                       &Named::name);
                    msort::stable_sort_by_key(keys.begin(), keys.end(), values.begin(),
                                              std::greater<>{});
                }
                ASSERT_EQ(own, expected) << where();
                ASSERT_EQ(lent, expected) << where();
                ASSERT_EQ(positions, order) << where();
                ASSERT_EQ(view_positions, order) << where();
                ASSERT_EQ(keys, expected) << where();
                for (std::size_t i = 0; i < n; ++i) {
                    ASSERT_EQ(static_cast<std::size_t>(records[i].id), order[i]) << where();
                    ASSERT_EQ(static_cast<std::size_t>(values[i]), order[i]) << where();
                }
            }
        }
    }
}

// ---- Kernels that decline ----------------------------------------------------------------

// A processor without vector kernels: the scalar path, which sorts int32 ascending alone.
struct ScalarKernels {
    template <typename T>
    static bool sort(T* values, T* scratch, std::ptrdiff_t count, msort::detail::Order order)
    {
        return merge_sort_detail::sort_numbers_on(merge_sort_detail::VectorPath::scalar, values,
                                                  scratch, count, order);
    }
};

// Kernels that sort the probe of two but decline anything longer.
struct KernelsForTwo {
    template <typename T>
    static bool sort(T* values, T* scratch, std::ptrdiff_t count, msort::detail::Order order)
    {
        return count <= 2 && msort::detail::sort_numbers(values, scratch, count, order);
    }
};

// Where the kernels decline, before or after the path has begun, every form gives the
// same bytes as ever: the template merge's, or the order found another way.
template <typename Kernels>
void check_declining_kernels()
{
    using msort::detail::Index;
    unsigned seed = 400;
    for (const Pattern pattern : PATTERNS) {
        for (const std::size_t n : {40U, 5000U}) {
            const auto count = static_cast<Index>(n);
            const auto input = make_records<Wide<float>>(pattern, n, seed++);
            const auto expected = sorted_by_reference(input, std::greater<>{});
            std::greater<> comp;
            auto key = &Wide<float>::key;
            auto lent = input;
            std::vector<Wide<float>> scratch(n);
            if (!msort::detail::sort_by_number_keys_on<Kernels>(lent.begin(), count,
                                                                scratch.begin(), comp, key)) {
                msort::stable_sort(lent.begin(), lent.end(), scratch.begin(), comp, key);
            }
            ASSERT_TRUE(same_records(lent, expected)) << "lent, " << n;
            auto own = input;
            msort::detail::sort_allocating_on<Kernels>(own.begin(), count, comp, key);
            ASSERT_TRUE(same_records(own, expected)) << "own, " << n;

            const auto keys = make_keys<std::int32_t>(pattern, n, seed++);
            std::less<> less;
            msort::identity none;
            std::vector<std::size_t> positions(n);
            msort::detail::argsort<Kernels>(keys.begin(), count, positions.begin(), less, none);
            ASSERT_EQ(positions, positions_by_reference(keys, less)) << "argsort, " << n;
            auto sorted_keys = keys;
            std::vector<std::size_t> values(n);
            std::iota(values.begin(), values.end(), std::size_t{0});
            msort::detail::sort_by_key<Kernels>(sorted_keys.begin(), count, values.begin(), less,
                                                none);
            ASSERT_EQ(values, positions_by_reference(keys, less)) << "sort by key, " << n;

            const auto texts = make_texts(Text::random_bytes, n, seed++);
            auto sorted_texts = texts;
            msort::detail::sort_allocating_on<Kernels>(sorted_texts.begin(), count, less, none);
            auto expected_texts = texts;
            std::stable_sort(expected_texts.begin(), expected_texts.end());
            ASSERT_EQ(sorted_texts, expected_texts) << "strings, " << n;

            for (const bool with_zeros : {true, false}) {
                auto numbers = make_keys<double>(pattern, n, seed++);
                if (!with_zeros) {
                    std::replace(numbers.begin(), numbers.end(), 0.0, 0.5);
                }
                auto expected_numbers = numbers;
                std::stable_sort(expected_numbers.begin(), expected_numbers.end());
                std::vector<double> number_scratch(n);
                if (!msort::detail::sort_numbers_around_zeros(Kernels{}, numbers.data(),
                                                              number_scratch.data(), count, less)) {
                    msort::stable_sort(numbers.begin(), numbers.end(),
                                       [](double a, double b) { return a < b; });
                }
                expect_same_bytes(numbers, expected_numbers, "doubles");
            }
        }
    }
}

TEST(DecliningKernels, EveryFormStillSorts)
{
    check_declining_kernels<ScalarKernels>();
    check_declining_kernels<KernelsForTwo>();
}

// ---- Argsort's index types ----------------------------------------------------------------

TEST(Argsort, IndexTypesTooNarrowAreRefusedBeforeAnythingIsWritten)
{
    std::vector<std::int32_t> keys(200);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i] = static_cast<std::int32_t>(keys.size() - i);
    }
    std::vector<std::int8_t> too_narrow(200, 5);
    EXPECT_THROW(msort::stable_argsort(keys.begin(), keys.end(), too_narrow.begin()),
                 std::length_error);
    EXPECT_TRUE(
        std::all_of(too_narrow.begin(), too_narrow.end(), [](std::int8_t v) { return v == 5; }));
    // 128 positions, 0 to 127, fit in int8; 256 in uint8.
    std::vector<std::int8_t> fits(128);
    msort::stable_argsort(keys.begin(), keys.begin() + 128, fits.begin());
    EXPECT_EQ(fits.front(), 127);
    EXPECT_EQ(fits.back(), 0);
    std::vector<std::uint8_t> bytes(200);
    msort::stable_argsort(keys.begin(), keys.end(), bytes.begin());
    EXPECT_EQ(bytes.front(), 199);
    // Nothing to write.
    std::int8_t none = 9;
    EXPECT_EQ(msort::stable_argsort(keys.begin(), keys.begin(), &none), &none);
    EXPECT_EQ(none, 9);
#ifdef MSORT_HAS_RANGES
    std::vector<std::uint32_t> short_output(199, 5);
    EXPECT_THROW(msort::stable_argsort(keys, short_output), std::length_error);
    EXPECT_TRUE(std::all_of(short_output.begin(), short_output.end(),
                            [](std::uint32_t v) { return v == 5; }));
#endif
}

// Keys that are no numbers, and comparators that are not std::less or std::greater: the
// template merge over positions, comparing through the range.
TEST(Argsort, OtherKeysAndComparatorsComparedThroughTheRange)
{
    Random random(8);
    std::vector<std::string> words(3000);
    for (auto& word : words) {
        word = std::string(1 + (random() % 3), static_cast<char>('a' + (random() % 4)));
    }
    std::vector<std::uint32_t> positions(words.size());
    msort::stable_argsort(words.begin(), words.end(), positions.begin());
    const auto expected = positions_by_reference(words, std::less<>{});
    ASSERT_TRUE(std::equal(positions.begin(), positions.end(), expected.begin()));

    const auto by_length = [](const std::string& word) { return word.size(); };
    msort::stable_argsort(words.begin(), words.end(), positions.begin(), std::greater<>{},
                          by_length);
    std::vector<std::size_t> lengths;
    lengths.reserve(words.size());
    for (const auto& word : words) {
        lengths.push_back(word.size());
    }
    const auto by_length_expected = positions_by_reference(lengths, std::greater<>{});
    ASSERT_TRUE(std::equal(positions.begin(), positions.end(), by_length_expected.begin()));

    std::vector<std::int32_t> numbers(3000);
    for (auto& number : numbers) {
        number = static_cast<std::int32_t>(random() % 100);
    }
    const auto tens = [](std::int32_t a, std::int32_t b) { return a / 10 < b / 10; };
    msort::stable_argsort(numbers.begin(), numbers.end(), positions.begin(), tens);
    const auto tens_expected = positions_by_reference(numbers, tens);
    ASSERT_TRUE(std::equal(positions.begin(), positions.end(), tens_expected.begin()));
}

// ---- Throws ------------------------------------------------------------------------------

// The key path computes every key before it moves an element: a projection that throws,
// at any call, leaves the range as it was (and argsort's output unwritten).
TEST(Throws, AProjectionThatThrowsLeavesTheRangeAsItWas)
{
    const std::size_t n = 300;
    const auto input = make_records<Wide<std::int32_t>>(Pattern::random, n, 9);
    const auto keys = make_keys<std::int64_t>(Pattern::few_distinct, n, 9);
    const auto texts = make_texts(Text::random_bytes, n, 9);
    std::vector<Named> named_input(n);
    for (std::size_t i = 0; i < n; ++i) {
        named_input[i] = {texts[i], static_cast<std::int64_t>(i)};
    }
    // How often the string path reads a key: a sort with no throw counts.
    long string_calls = 0;
    {
        auto named = named_input;
        msort::stable_sort(named.begin(), named.end(), std::less<>{},
                           [&string_calls](const Named& r) -> const std::string& {
                               ++string_calls;
                               return r.name;
                           });
    }
    for (long at = 1; at <= static_cast<long>(2 * n); at += 13) {
        long left = at;
        const auto projection = [&left](const auto& element) {
            if (--left == 0) {
                throw std::runtime_error("planned");
            }
            if constexpr (std::is_same_v<std::decay_t<decltype(element)>, std::int64_t>) {
                return element;
            } else {
                return element.key;
            }
        };
        // 32-bit keys are read once.
        if (at <= static_cast<long>(n)) {
            auto lent = input;
            std::vector<Wide<std::int32_t>> scratch(n);
            left = at;
            EXPECT_THROW(msort::stable_sort(lent.begin(), lent.end(), scratch.begin(),
                                            std::less<>{}, projection),
                         std::runtime_error);
            ASSERT_TRUE(same_records(lent, input)) << "lent, throw at " << at;
            auto own = input;
            left = at;
            EXPECT_THROW(msort::stable_sort(own.begin(), own.end(), std::greater<>{}, projection),
                         std::runtime_error);
            ASSERT_TRUE(same_records(own, input)) << "own, throw at " << at;
        }

        // Strings, read twice and then again where their four bytes are equal.
        if (at <= string_calls) {
            auto named = named_input;
            left = at;
            const auto name_of = [&left](const Named& r) -> const std::string& {
                if (--left == 0) {
                    throw std::runtime_error("planned");
                }
                return r.name;
            };
            EXPECT_THROW(msort::stable_sort(named.begin(), named.end(), std::less<>{}, name_of),
                         std::runtime_error);
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(named[i].id, named_input[i].id) << "strings, throw at " << at;
            }
        }
        // 64-bit keys read twice: a throw on either pass.
        auto sorted_keys = keys;
        std::vector<std::string> values(n, "v");
        left = at;
        EXPECT_THROW(msort::stable_sort_by_key(sorted_keys.begin(), sorted_keys.end(),
                                               values.begin(), std::less<>{}, projection),
                     std::runtime_error);
        ASSERT_EQ(sorted_keys, keys) << "sort by key, throw at " << at;
        std::vector<std::uint32_t> positions(n, 7);
        left = at;
        EXPECT_THROW(msort::stable_argsort(keys.begin(), keys.end(), positions.begin(),
                                           std::less<>{}, projection),
                     std::runtime_error);
        ASSERT_TRUE(
            std::all_of(positions.begin(), positions.end(), [](std::uint32_t p) { return p == 7; }))
            << "argsort, throw at " << at;
    }
}

// Moves of the values that throw, at every count: the exception reaches the caller and
// the values hold each of theirs exactly once. Without a throw, they follow their keys.
TEST(Throws, ValuesWhoseMovesThrowAreNeitherLostNorDuplicated)
{
    const std::size_t n = 100;
    const auto input_keys = make_keys<std::int32_t>(Pattern::few_distinct, n, 10);
    const auto order = positions_by_reference(input_keys, std::less<>{});
    int thrown = 0;
    for (long at = 1; at <= static_cast<long>(3 * n); ++at) {
        auto keys = input_keys;
        std::vector<Tracked> values;
        values.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            values.emplace_back(0, static_cast<int>(i));
        }
        tracked_moves.arm(at);
        tracked_constructions = &tracked_moves;
        try {
            msort::stable_sort_by_key(keys.begin(), keys.end(), values.begin());
        } catch (const std::runtime_error&) {
            ++thrown;
        }
        tracked_constructions = nullptr;
        const bool finished = tracked_moves.armed();
        tracked_moves.disarm();
        if (finished) {
            for (std::size_t i = 0; i < n; ++i) {
                ASSERT_EQ(static_cast<std::size_t>(values[i].id), order[i]) << "no throw, " << i;
            }
        }
        const std::vector<int> ids = ids_of(values);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(ids[i], static_cast<int>(i)) << "throw at move " << at;
        }
    }
    EXPECT_GT(thrown, 100);
}

}  // namespace
