// msort::stable_sort when a comparison, a projection or a move throws, when the
// comparator is no strict weak order, and when the scratch is null, too short or overlaps
// the values: no element lost or doubled, nothing written outside the ranges, wrong
// scratch refused before anything is touched. Built as C++17 and, where the compiler has
// it, C++20.

#include <merge_sort/stable_sort.h>

#include <gtest/gtest.h>

#include "support/patterns.h"
#include "support/tracked.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef MSORT_HAS_RANGES
#include <span>
#endif

namespace {

// ---- Throws ----------------------------------------------------------------------------

Countdown& moves = tracked_moves;
Countdown comparisons;

// A trivially copyable element, sorted by the branch-free merges, whose comparison throws.
struct Plain {
    int key;
    int id;
};

template <typename Element, typename Container = std::vector<Element>>
Container tracked_input(int n, Pattern pattern = Pattern::random)
{
    Random random(5);
    Container values;
    for (int i = 0; i < n; ++i) {
        const auto k =
            key(pattern, static_cast<std::size_t>(i), static_cast<std::size_t>(n), random);
        values.push_back(Element{static_cast<int>(k % 10), i});
    }
    return values;
}

bool throwing_less(int a, int b)
{
    comparisons.step();
    return a < b;
}

struct ThrowPoint {
    const char* what;
    Countdown* countdown;
};

class ThrowingSort : public testing::TestWithParam<ThrowPoint> {
protected:
    void TearDown() override
    {
        moves.disarm();
        comparisons.disarm();
    }
};

// At many points of a sort of moved elements (in a vector with a lent scratch, in a deque
// with one of its own), then of copied ones, over random, ascending and descending keys,
// a throw reaches the caller and every element is in the range exactly once.
TEST_P(ThrowingSort, LosesAndDuplicatesNothing)
{
    constexpr int N = 200;
    std::vector<int> all_ids(N);
    for (int i = 0; i < N; ++i) {
        all_ids[static_cast<std::size_t>(i)] = i;
    }
    int thrown = 0;
    for (const Pattern pattern : {Pattern::random, Pattern::ascending, Pattern::descending}) {
        for (long at = 1; at < 4000; at += 7) {
            auto tracked = tracked_input<Tracked>(N, pattern);
            std::vector<Tracked> tracked_scratch(N);
            GetParam().countdown->arm(at);
            try {
                msort::stable_sort(tracked.begin(), tracked.end(), tracked_scratch.begin(),
                                   throwing_less, &Tracked::key);
            } catch (const std::runtime_error&) {
                ++thrown;
            }
            GetParam().countdown->disarm();
            ASSERT_EQ(ids_of(tracked), all_ids) << "moved elements, throw at step " << at;

            // The same through iterators that are not contiguous, and a scratch of its own.
            auto in_deque = tracked_input<Tracked, std::deque<Tracked>>(N, pattern);
            GetParam().countdown->arm(at);
            try {
                msort::stable_sort(in_deque.begin(), in_deque.end(), throwing_less, &Tracked::key);
            } catch (const std::runtime_error&) {
                ++thrown;
            }
            GetParam().countdown->disarm();
            ASSERT_EQ(ids_of(in_deque), all_ids)
                << "moved elements in a deque, throw at step " << at;

            if (GetParam().countdown == &comparisons) {
                auto plain = tracked_input<Plain>(N, pattern);
                std::vector<Plain> plain_scratch(N);
                comparisons.arm(at);
                try {
                    msort::stable_sort(plain.begin(), plain.end(), plain_scratch.begin(),
                                       throwing_less, &Plain::key);
                } catch (const std::runtime_error&) {
                    ++thrown;
                }
                comparisons.disarm();
                ASSERT_EQ(ids_of(plain), all_ids) << "copied elements, throw at step " << at;
            }
        }
    }
    EXPECT_GT(thrown, 100) << "the countdowns should reach zero inside most sorts";
}

INSTANTIATE_TEST_SUITE_P(Steps, ThrowingSort,
                         testing::Values(ThrowPoint{"comparison", &comparisons},
                                         ThrowPoint{"move", &moves}),
                         [](const testing::TestParamInfo<ThrowPoint>& point) {
                             return std::string(point.param.what);
                         });

TEST(ThrowingSort, AThrowingProjectionLosesNothing)
{
    constexpr int N = 300;
    const std::vector<int> all_ids = ids_of(tracked_input<Tracked>(N));
    // A sort with no throw counts the projection's calls; then each sort throws at one.
    long calls = 0;
    {
        auto values = tracked_input<Tracked>(N);
        msort::stable_sort(values.begin(), values.end(), std::less<>{}, [&calls](const Tracked& t) {
            ++calls;
            return t.key;
        });
    }
    ASSERT_GT(calls, 1000);
    for (long at = 1; at <= calls; at += 37) {
        auto values = tracked_input<Tracked>(N);
        long left = at;
        const auto projection = [&left](const Tracked& t) {
            if (--left == 0) {
                throw std::runtime_error("planned");
            }
            return t.key;
        };
        EXPECT_THROW(msort::stable_sort(values.begin(), values.end(), std::less<>{}, projection),
                     std::runtime_error);
        ASSERT_EQ(ids_of(values), all_ids) << "throw at projection " << at;
    }
}

// ---- Comparators that are no strict weak order ------------------------------------------

// The range and the scratch sit between guards in larger arrays; whatever the comparator
// answers, the guards stay and the range holds a permutation of its input.
template <typename T, typename Comp>
void expect_permutation_in_bounds(std::vector<T> input, Comp comp, const T& guard)
{
    constexpr std::size_t GUARD = 6;
    const std::size_t n = input.size();
    std::vector<T> values(n + (2 * GUARD), guard);
    std::vector<T> scratch(n + (2 * GUARD), guard);
    std::copy(input.begin(), input.end(), values.begin() + GUARD);
    msort::stable_sort(values.begin() + GUARD, values.end() - GUARD, scratch.begin() + GUARD, comp);
    const auto bits = [](const T& v) {
        std::uint64_t b = 0;
        std::memcpy(&b, &v, sizeof v);
        return b;
    };
    for (std::size_t i = 0; i < GUARD; ++i) {
        ASSERT_EQ(bits(values[i]), bits(guard));
        ASSERT_EQ(bits(values[values.size() - 1 - i]), bits(guard));
        ASSERT_EQ(bits(scratch[i]), bits(guard));
        ASSERT_EQ(bits(scratch[scratch.size() - 1 - i]), bits(guard));
    }
    std::vector<std::uint64_t> got;
    std::vector<std::uint64_t> want;
    got.reserve(n);
    want.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        got.push_back(bits(values[GUARD + i]));
        want.push_back(bits(input[i]));
    }
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got, want) << n << " elements: not a permutation of the input";
}

TEST(BadComparator, RandomAnswersLeaveAPermutationInBounds)
{
    Random answers(9);
    const auto coin = [&answers](auto, auto) { return (answers() & 1U) != 0; };
    Random random(10);
    for (const std::size_t n : LENGTHS) {
        std::vector<std::int64_t> ints(n);
        std::vector<double> doubles(n);
        for (std::size_t i = 0; i < n; ++i) {
            ints[i] = static_cast<std::int64_t>(random() % 50);
            doubles[i] = static_cast<double>(i);
        }
        expect_permutation_in_bounds(ints, coin, std::int64_t{-999});
        expect_permutation_in_bounds(doubles, coin, -1.5);
        std::vector<Record> records(n);
        for (std::size_t i = 0; i < n; ++i) {
            records[i] = {ints[i], static_cast<std::int64_t>(i)};
        }
        constexpr std::size_t GUARD = 3;
        std::vector<Record> values(n + (2 * GUARD), Record{-5, -5});
        std::vector<Record> scratch(n + (2 * GUARD), Record{-5, -5});
        std::copy(records.begin(), records.end(), values.begin() + GUARD);
        msort::stable_sort(values.begin() + GUARD, values.end() - GUARD, scratch.begin() + GUARD,
                           coin, &Record::key);
        std::vector<std::int64_t> payloads;
        payloads.reserve(values.size());
        for (const Record& r : values) {
            payloads.push_back(r.payload);
        }
        std::sort(payloads.begin(), payloads.end());
        std::vector<std::int64_t> want(2 * GUARD, -5);
        want.reserve(want.size() + n);
        for (std::size_t i = 0; i < n; ++i) {
            want.push_back(static_cast<std::int64_t>(i));
        }
        ASSERT_EQ(payloads, want) << n << " records";
    }
}

TEST(BadComparator, LessOrEqualAndNaNsLeaveAPermutationInBounds)
{
    Random random(12);
    for (const std::size_t n : LENGTHS) {
        std::vector<std::int64_t> ints(n);
        std::vector<double> doubles(n);
        for (std::size_t i = 0; i < n; ++i) {
            ints[i] = static_cast<std::int64_t>(random() % 5);
            // NaNs with different payloads among ordinary numbers.
            const std::uint64_t nan_bits = 0x7FF8000000000000ULL | (random() & 0xFFFFU);
            double nan = 0;
            std::memcpy(&nan, &nan_bits, sizeof nan);
            doubles[i] = random() % 3 == 0 ? nan : static_cast<double>(random() % 7);
        }
        expect_permutation_in_bounds(ints, std::less_equal<>{}, std::int64_t{-999});
        expect_permutation_in_bounds(doubles, std::less<>{}, -1.5);
        expect_permutation_in_bounds(doubles, std::greater<double>{}, -1.5);
        const auto less_than = [](double a, double b) { return a < b; };
        expect_permutation_in_bounds(doubles, less_than, -1.5);
    }
}

// ---- Scratch that the sort can see is wrong ---------------------------------------------

TEST(BadScratch, ANullPointerIsRefusedBeforeAnythingIsTouched)
{
    std::vector<std::int64_t> values = {3, 1, 2};
    EXPECT_THROW(
        msort::stable_sort(values.data(), values.data() + 3, static_cast<std::int64_t*>(nullptr)),
        std::invalid_argument);
    EXPECT_EQ(values, (std::vector<std::int64_t>{3, 1, 2}));
    // Nothing to sort needs no scratch.
    EXPECT_NO_THROW(
        msort::stable_sort(values.data(), values.data() + 1, static_cast<std::int64_t*>(nullptr)));
}

#ifdef MSORT_HAS_RANGES
TEST(BadScratch, AShortRangeIsRefusedBeforeAnythingIsTouched)
{
    std::vector<std::string> values = {"c", "a", "b"};
    std::vector<std::string> scratch(2, "s");
    EXPECT_THROW(msort::stable_sort(values, scratch), std::length_error);
    EXPECT_EQ(values, (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(scratch, (std::vector<std::string>{"s", "s"}));
}
#endif

// A scratch given with its end that is shorter than the range is refused before anything
// is written, by its length, also where it lies right below the values (which a scratch
// of the right length there would overlap); one long enough sorts.
TEST(BadScratch, AShortOneWithItsEndIsRefusedBeforeAnythingIsTouched)
{
    constexpr std::ptrdiff_t N = 100;
    std::vector<std::int32_t> memory(2 * N);
    for (std::size_t i = 0; i < memory.size(); ++i) {
        memory[i] = static_cast<std::int32_t>((i * 37) % 101);
    }
    const auto untouched = memory;
    std::int32_t* const values = memory.data() + N;
    for (const std::ptrdiff_t length : {std::ptrdiff_t{0}, std::ptrdiff_t{1}, N - 1}) {
        std::int32_t* const below = values - length;
        EXPECT_THROW(msort::stable_sort(values, values + N, below, values), std::length_error)
            << length;
        EXPECT_THROW(
            msort::stable_sort(memory.begin() + N, memory.end(), memory.begin() + N - length,
                               memory.begin() + N, std::greater<>{}),
            std::length_error)
            << length;
        ASSERT_EQ(memory, untouched) << length;
    }
    std::vector<std::string> names = {"e", "c", "i", "a"};
    std::vector<std::string> short_scratch(3, "s");
    EXPECT_THROW(
        msort::stable_sort(names.begin(), names.end(), short_scratch.begin(), short_scratch.end()),
        std::length_error);
    EXPECT_EQ(names, (std::vector<std::string>{"e", "c", "i", "a"}));
    EXPECT_EQ(short_scratch, (std::vector<std::string>(3, "s")));
    // Long enough, or longer: sorted; and the end is returned.
    std::vector<std::string> scratch(5);
    EXPECT_EQ(msort::stable_sort(names.begin(), names.end(), scratch.begin(), scratch.end()),
              names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "e", "i"}));
    EXPECT_EQ(msort::stable_sort(values, values + N, memory.data(), memory.data() + N), values + N);
    EXPECT_TRUE(std::is_sorted(values, values + N));
    // The overlap is still refused once the length is enough.
    EXPECT_THROW(msort::stable_sort(values, values + N, values - 1, values + N - 1),
                 std::invalid_argument);
}

// A scratch that shares memory with the values, at every kind of offset from them, is
// refused before anything is touched, in each form that can see it; right beside them
// it is no overlap.
TEST(BadScratch, AnOverlappingOneIsRefusedBeforeAnythingIsTouched)
{
    constexpr std::ptrdiff_t N = 100;
    std::vector<std::int32_t> memory(3 * N);
    for (std::size_t i = 0; i < memory.size(); ++i) {
        memory[i] = static_cast<std::int32_t>(memory.size() - i);
    }
    const auto untouched = memory;
    std::int32_t* values = memory.data() + N;
    const auto at = memory.begin() + N;
    const std::ptrdiff_t offsets[] = {-N + 1, -N / 2, -1, 0, 1, N / 2, N - 1};
    for (const std::ptrdiff_t offset : offsets) {
        EXPECT_THROW(msort::stable_sort(values, values + N, values + offset), std::invalid_argument)
            << offset;
        EXPECT_THROW(msort::stable_sort(at, at + N, at + offset, std::greater<>{}),
                     std::invalid_argument)
            << offset;
#ifdef MSORT_HAS_RANGES
        const auto count = static_cast<std::size_t>(N);
        EXPECT_THROW(
            msort::stable_sort(std::span(values, count), std::span(values + offset, count)),
            std::invalid_argument)
            << offset;
#endif
        ASSERT_EQ(memory, untouched) << offset;
    }
    for (const std::ptrdiff_t offset : {-N, +N}) {
        msort::stable_sort(values, values + N, values + offset);
        EXPECT_TRUE(std::is_sorted(values, values + N)) << offset;
        memory = untouched;
    }
    // Moved elements too: sorting a vector of strings in itself would empty them.
    std::vector<std::string> names = {"e", "c", "i", "a"};
    EXPECT_THROW(msort::stable_sort(names.begin(), names.end(), names.begin()),
                 std::invalid_argument);
#ifdef MSORT_HAS_RANGES
    EXPECT_THROW(msort::stable_sort(names, names), std::invalid_argument);
#endif
    EXPECT_EQ(names, (std::vector<std::string>{"e", "c", "i", "a"}));
}

}  // namespace
