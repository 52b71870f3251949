// 8- and 16-bit integers, which are counted (detail/counting.h): every such type, both
// orders, every form, at sizes around the thresholds and the shapes that matter for
// counting, against std::stable_sort.

#include <merge_sort/parallel_sort.h>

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

}  // namespace
