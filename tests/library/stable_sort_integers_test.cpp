// Every integer type that std::stable_sort takes, on the kernels' path (the 8- and 16-bit
// ones counted): every form, both orders, the bytes of std::stable_sort. Built as C++17
// and, where the compiler has it, C++20.

#include <merge_sort/stable_sort.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <type_traits>
#include <vector>

#ifdef MSORT_HAS_RANGES
#include <span>
#endif

namespace {

// ---- Every integer type on the kernels' path ---------------------------------------------

template <typename T>
class EveryInteger : public testing::Test {
    // The type parameter is the whole case.
};

using Integers =
    testing::Types<char, signed char, unsigned char, short, unsigned short, int, unsigned, long,
                   unsigned long, long long, unsigned long long, wchar_t, char16_t, char32_t,
                   std::int8_t, std::uint16_t, std::int64_t, std::uint64_t>;
TYPED_TEST_SUITE(EveryInteger, Integers, testing::internal::DefaultNameGenerator);

// Asks the library's own route_of, at compile time, which path a sort takes when values and
// scratch are both vector iterators and the projection is the identity. Both kernel routes count,
// since the narrow types may go through small_integers instead of number_kernels.
template <typename T, typename Comp>
constexpr bool on_the_kernels()
{
    using It = typename std::vector<T>::iterator;
    using msort::detail::Route;
    constexpr Route ROUTE = msort::detail::route_of<It, It, Comp, msort::identity>();
    return ROUTE == Route::number_kernels || ROUTE == Route::small_integers;
}

template <typename T>
std::vector<T> integers(std::size_t n, bool few_distinct, unsigned seed)
{
    // A fresh engine with the caller's seed, so the same three arguments give the same input again
    // and a failing length can be replayed.
    std::mt19937_64 random(seed);
    std::vector<T> values(n);
    for (auto& v : values) {
        const std::uint64_t bits = random();
        // The cast to a narrower type keeps the low bits, so the full range of T turns up,
        // negative values of signed types included. With few_distinct the values are 0 to 4, which
        // makes long runs of equal elements.
        v = static_cast<T>(few_distinct ? bits % 5 : bits);
    }
    return values;
}

// Compares expected.size() elements and no more, so got must point to at least that many. The
// length is taken from expected alone.
template <typename T>
testing::AssertionResult same_bytes(const T* got, const std::vector<T>& expected)
{
    if (std::memcmp(got, expected.data(), expected.size() * sizeof(T)) != 0) {
        return testing::AssertionFailure() << "the bytes differ";
    }
    return testing::AssertionSuccess();
}

// Every form, both orders, across the lengths where the 8- and 16-bit types go from one
// block on the stack to several: the bytes of std::stable_sort, and nothing written
// beside the two ranges.
TYPED_TEST(EveryInteger, SortsOnTheKernelsToTheBytesOfStdStableSort)
{
    using T = TypeParam;
    // If the routing changes for one of these types, this stops the build; without it the test
    // would still pass, but on a path it is not meant to cover.
    static_assert(on_the_kernels<T, std::less<>>() && on_the_kernels<T, std::greater<T>>());
    constexpr std::size_t GUARD = 4;
    // 0x5A is 90, which fits even a signed 8-bit type, so the cast changes nothing and the guard
    // is the same number for each T.
    const T guard = static_cast<T>(0x5A);
    unsigned seed = 1;
    for (const std::size_t n : {2U, 3U, 17U, 1023U, 1024U, 1025U, 2049U, 5000U, 20011U}) {
        for (const bool few_distinct : {false, true}) {
            for (const bool descending : {false, true}) {
                // The seed moves on for each combination of length, distinctness and order, so no
                // two sorts of one type share a random sequence.
                const auto input = integers<T>(n, few_distinct, seed++);
                auto expected = input;
                std::vector<T> values(n + (2 * GUARD), guard);
                std::vector<T> scratch(n + (2 * GUARD), guard);
                std::copy(input.begin(), input.end(), values.begin() + GUARD);
                auto own = input;
                if (descending) {
                    std::stable_sort(expected.begin(), expected.end(), std::greater<>{});
                    // The lent forms mix iterator kinds on purpose: vector iterators with a raw
                    // scratch pointer here, raw pointers with a scratch iterator in the ascending
                    // branch.
                    msort::stable_sort(values.begin() + GUARD, values.end() - GUARD,
                                       scratch.data() + GUARD, std::greater<T>{});
                    msort::stable_sort(own.begin(), own.end(), std::greater<>{});
                } else {
                    std::stable_sort(expected.begin(), expected.end());
                    msort::stable_sort(values.data() + GUARD, values.data() + GUARD + n,
                                       scratch.begin() + GUARD);
                    msort::stable_sort(own.begin(), own.end());
                }
                const auto where = testing::Message()
                                   << n << " elements, " << (few_distinct ? "few distinct, " : "")
                                   << (descending ? "descending" : "ascending");
                ASSERT_TRUE(same_bytes(values.data() + GUARD, expected)) << where << ", lent";
                ASSERT_TRUE(same_bytes(own.data(), expected)) << where << ", allocating";
                // Walks inwards from both ends at once. For n = 2 the arrays hold 10 elements: i =
                // 0 to 3 checks indexes 0 to 3 and 9 to 6, leaving 4 and 5, the sorted range.
                for (std::size_t i = 0; i < GUARD; ++i) {
                    ASSERT_EQ(values[i], guard) << where;
                    ASSERT_EQ(values[values.size() - 1 - i], guard) << where;
                    ASSERT_EQ(scratch[i], guard) << where;
                    ASSERT_EQ(scratch[scratch.size() - 1 - i], guard) << where;
                }
            }
        }
    }
}

}  // namespace
