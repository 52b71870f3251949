// 8- and 16-bit integers, which are counted (detail/counting.h): every such type, both
// orders, every form, at sizes around the thresholds and the shapes that matter for
// counting, against std::stable_sort; then the policy forms from the size where they count
// on several threads (detail/parallel/counting.h).

#include <merge_sort/parallel_sort.h>

#include <merge_sort/detail/parallel/policies.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

enum class Shape { random, all_equal, two_values, extremes, every_value_once };

template <typename T>
std::vector<T> make(Shape shape, std::size_t n, std::uint32_t seed)
{
    using limits = std::numeric_limits<T>;
    std::mt19937 random(seed);
    std::vector<T> values(n);
    if (shape == Shape::every_value_once) {
        // Every value of the type, as often as n allows, shuffled.
        for (std::size_t i = 0; i < n; ++i) {
            values[i] =
                static_cast<T>(static_cast<long long>(limits::min()) +
                               static_cast<long long>(i % (std::size_t{1} << (8 * sizeof(T)))));
        }
        std::shuffle(values.begin(), values.end(), random);
        return values;
    }
    for (T& value : values) {
        const auto r = static_cast<std::uint32_t>(random());
        switch (shape) {
        case Shape::random: value = static_cast<T>(r); break;
        case Shape::all_equal: value = static_cast<T>(limits::max() / 3); break;
        case Shape::two_values: value = (r & 1U) != 0 ? T(1) : T(0); break;
        default: value = (r & 1U) != 0 ? limits::max() : limits::min(); break;
        }
    }
    return values;
}

template <typename T>
class Counted : public testing::Test {
    // The typed tests' fixture: the type is all it holds.
};

#ifdef __cpp_char8_t
using CountedTypes =
    testing::Types<std::int8_t, std::uint8_t, char, char8_t, std::int16_t, std::uint16_t, char16_t>;
#else
using CountedTypes =
    testing::Types<std::int8_t, std::uint8_t, char, std::int16_t, std::uint16_t, char16_t>;
#endif
TYPED_TEST_SUITE(Counted, CountedTypes, testing::internal::DefaultNameGenerator);

template <typename T, typename Comp>
void sorts_as_std_stable_sort(Comp comp, const char* order)
{
    for (const Shape shape : {Shape::random, Shape::all_equal, Shape::two_values, Shape::extremes,
                              Shape::every_value_once}) {
        for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{95},
                                    std::size_t{96}, std::size_t{97}, std::size_t{767},
                                    std::size_t{768}, std::size_t{769}, std::size_t{70000}}) {
            const std::string at = std::string(order) + ", shape " +
                                   std::to_string(static_cast<int>(shape)) + ", " +
                                   std::to_string(n) + " elements";
            const std::vector<T> input = make<T>(shape, n, static_cast<std::uint32_t>(n));
            std::vector<T> expected = input;
            std::stable_sort(expected.begin(), expected.end(), comp);
            std::vector<T> values = input;
            std::vector<T> scratch(n);
            msort::stable_sort(values.begin(), values.end(), scratch.begin(), comp);
            EXPECT_EQ(values, expected) << at << ", lent";
            values = input;
            msort::stable_sort(values.begin(), values.end(), comp);
            EXPECT_EQ(values, expected) << at << ", allocating";
            std::deque<T> deque(input.begin(), input.end());
            msort::stable_sort(deque.begin(), deque.end(), comp);
            EXPECT_TRUE(std::equal(deque.begin(), deque.end(), expected.begin()))
                << at << ", deque";
            values = input;
            msort::stable_sort(msort::parallel(4), values.begin(), values.end(), scratch.begin(),
                               comp);
            EXPECT_EQ(values, expected) << at << ", parallel, lent";
            values = input;
            msort::stable_sort(msort::parallel(4), values.begin(), values.end(), comp);
            EXPECT_EQ(values, expected) << at << ", parallel";
#ifdef MSORT_HAS_RANGES
            values = input;
            msort::stable_sort(values, scratch, comp);
            EXPECT_EQ(values, expected) << at << ", range, lent";
#endif
        }
    }
}

TYPED_TEST(Counted, EveryFormSortsAsStdStableSortInBothOrders)
{
    sorts_as_std_stable_sort<TypeParam>(std::less<>{}, "ascending");
    sorts_as_std_stable_sort<TypeParam>(std::greater<TypeParam>{}, "descending");
}

// The values sorted, made by counting them apart from the sort (std::stable_sort of 2^23
// elements would take the sanitized build long).
template <typename T>
std::vector<T> counted_by_hand(const std::vector<T>& values, bool descending)
{
    using U = std::make_unsigned_t<T>;
    constexpr std::size_t RANGE = std::size_t{1} << (8 * sizeof(T));
    std::vector<std::size_t> counts(RANGE);
    for (const T value : values) {
        ++counts[static_cast<U>(value)];
    }
    std::vector<T> sorted;
    sorted.reserve(values.size());
    for (std::size_t k = 0; k < RANGE; ++k) {
        // Signed types from their smallest value: its bits are the sign bit alone.
        const std::size_t bits = std::is_signed_v<T> ? (k + (RANGE / 2)) % RANGE : k;
        sorted.insert(sorted.end(), counts[bits], static_cast<T>(static_cast<U>(bits)));
    }
    if (descending) {
        std::reverse(sorted.begin(), sorted.end());
    }
    return sorted;
}

// From the size where the policy forms count on several threads: the lent and the
// allocating form on 4 threads (the trace shows that the threads' counting ran; the
// sequential sort leaves it untouched), and on the caller's thread alone when no thread
// can be started, give the sorted bytes in both orders.
TYPED_TEST(Counted, PolicyFormsCountOnSeveralThreads)
{
    using T = TypeParam;
    const std::size_t n = static_cast<std::size_t>(msort::detail::PARALLEL_COUNTING_MIN<T>) + 4097;
    for (const Shape shape : {Shape::random, Shape::all_equal}) {
        const std::vector<T> input = make<T>(shape, n, 11);
        for (const bool descending : {false, true}) {
            const std::vector<T> expected = counted_by_hand(input, descending);
            const auto sort = [&](const auto& policy, std::vector<T>& values, bool lent) {
                std::vector<T> scratch(lent ? values.size() : 0);
                if (descending) {
                    if (lent) {
                        msort::stable_sort(policy, values.begin(), values.end(), scratch.begin(),
                                           std::greater<T>{});
                    } else {
                        msort::stable_sort(policy, values.begin(), values.end(), std::greater<>{});
                    }
                } else if (lent) {
                    msort::stable_sort(policy, values.begin(), values.end(), scratch.begin());
                } else {
                    msort::stable_sort(policy, values.begin(), values.end());
                }
            };
            for (const bool lent : {true, false}) {
                msort::detail::ParallelTrace trace;
                std::vector<T> values = input;
                sort(msort::detail::traced(msort::parallel(4), &trace), values, lent);
                EXPECT_EQ(values, expected) << (lent ? "lent" : "allocating") << ", 4 threads";
                EXPECT_GE(trace.threads_that_worked.load(), 1) << (lent ? "lent" : "allocating");

                values = input;
                sort(msort::detail::failing_after(msort::parallel(4), 0), values, lent);
                EXPECT_EQ(values, expected) << (lent ? "lent" : "allocating") << ", no thread";
            }
        }
    }
}

}  // namespace
