// total_order and nan_last (float_orders.h): the orders themselves against the sequences
// they name, and every form on every vector path against std::stable_sort with the same
// comparator, byte for byte, on inputs with NaNs of both signs and several payloads,
// infinities, zeros of both signs and denormals; and the numbers' ordered bits, which
// total_order reads, for every number type.

#include <merge_sort/parallel_sort.h>
#include <merge_sort/vector_path.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "support/restores_vector_path.h"

namespace {

template <typename T>
using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;

template <typename T>
T from_bits(Bits<T> bits)
{
    T value{};
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

template <typename T>
Bits<T> bits_of(T value)
{
    Bits<T> bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

// A NaN of the given sign and payload (quiet, or signalling where the payload is small).
template <typename T>
T nan_with(bool negative, Bits<T> payload)
{
    constexpr int FRACTION_BITS = std::numeric_limits<T>::digits - 1;
    constexpr Bits<T> EXPONENT = ((Bits<T>{1} << (sizeof(T) * 8 - 1 - FRACTION_BITS)) - 1)
                                 << FRACTION_BITS;
    const Bits<T> sign = negative ? Bits<T>{1} << (sizeof(T) * 8 - 1) : 0;
    return from_bits<T>(sign | EXPONENT | (payload & ((Bits<T>{1} << FRACTION_BITS) - 1)));
}

template <typename T>
std::vector<Bits<T>> bits_of_all(const std::vector<T>& values)
{
    std::vector<Bits<T>> bits;
    bits.reserve(values.size());
    for (const T value : values) {
        bits.push_back(bits_of(value));
    }
    return bits;
}

template <typename T>
class FloatOrders : public RestoresVectorPath {
    // The type parameter is the whole case: nothing more to set up.
};

using FloatTypes = testing::Types<float, double>;
TYPED_TEST_SUITE(FloatOrders, FloatTypes, testing::internal::DefaultNameGenerator);

// The sequences the orders name, written out: sorting any shuffle of them gives them back.
TYPED_TEST(FloatOrders, OrderAsTheirDefinitionsSay)
{
    using T = TypeParam;
    using limits = std::numeric_limits<T>;
    const std::vector<T> total = {nan_with<T>(true, 0x300),
                                  nan_with<T>(true, 1),
                                  -limits::infinity(),
                                  T(-2.5),
                                  -limits::denorm_min(),
                                  T(-0.0),
                                  T(0.0),
                                  limits::denorm_min(),
                                  limits::min(),
                                  T(1),
                                  limits::max(),
                                  limits::infinity(),
                                  nan_with<T>(false, 1),
                                  nan_with<T>(false, 0x300)};
    std::mt19937 random(3);
    for (int shuffle = 0; shuffle < 20; ++shuffle) {
        std::vector<T> values = total;
        std::shuffle(values.begin(), values.end(), random);
        msort::stable_sort(values.begin(), values.end(), msort::total_order{});
        EXPECT_EQ(bits_of_all(values), bits_of_all(total));
        msort::stable_sort(values.begin(), values.end(), msort::total_order_descending{});
        const std::vector<T> reversed(total.rbegin(), total.rend());
        EXPECT_EQ(bits_of_all(values), bits_of_all(reversed));
    }
    // nan_last: the numbers by <, -0 and +0 equal (input order), the NaNs after them in
    // input order.
    const std::vector<T> input = {nan_with<T>(true, 5),  T(0.0),  T(2),
                                  nan_with<T>(false, 9), T(-0.0), -limits::infinity(),
                                  nan_with<T>(false, 1), T(-1)};
    std::vector<T> values = input;
    msort::stable_sort(values.begin(), values.end(), msort::nan_last{});
    const std::vector<T> ascending = {-limits::infinity(),
                                      T(-1),
                                      T(0.0),
                                      T(-0.0),
                                      T(2),
                                      nan_with<T>(true, 5),
                                      nan_with<T>(false, 9),
                                      nan_with<T>(false, 1)};
    EXPECT_EQ(bits_of_all(values), bits_of_all(ascending));
    values = input;
    msort::stable_sort(values.begin(), values.end(), msort::nan_last_descending{});
    const std::vector<T> descending = {T(2),
                                       T(0.0),
                                       T(-0.0),
                                       T(-1),
                                       -limits::infinity(),
                                       nan_with<T>(true, 5),
                                       nan_with<T>(false, 9),
                                       nan_with<T>(false, 1)};
    EXPECT_EQ(bits_of_all(values), bits_of_all(descending));
}

// Few distinct values, so that equal ones are many, among them every kind the orders
// place apart.
template <typename T>
std::vector<T> make_values(std::size_t n, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<T> values(n);
    for (T& value : values) {
        const auto r = static_cast<std::uint32_t>(random());
        switch (r % 16) {
        case 0: value = nan_with<T>((r & 16U) != 0, 1 + ((r >> 5U) % 3)); break;
        case 1: value = std::numeric_limits<T>::infinity() * ((r & 16U) != 0 ? -1 : 1); break;
        case 2: value = (r & 16U) != 0 ? T(-0.0) : T(0.0); break;
        case 3: value = std::numeric_limits<T>::denorm_min() * T((r >> 4U) % 5); break;
        default: value = T(static_cast<int>((r >> 4U) % 40) - 20) / T(4);
        }
    }
    return values;
}

template <typename T, typename Comp>
void sorts_as_std_stable_sort(Comp comp, const std::string& path)
{
    for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{100},
                                std::size_t{3001}, std::size_t{40000}}) {
        const std::string at = path + ", " + std::to_string(n) + " elements";
        const std::vector<T> input = make_values<T>(n, static_cast<std::uint32_t>(n) + 1);
        std::vector<T> expected = input;
        std::stable_sort(expected.begin(), expected.end(), comp);
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return comp(input[a], input[b]); });
        const auto expect_sorted = [&](const std::vector<T>& values, const char* form) {
            EXPECT_EQ(bits_of_all(values), bits_of_all(expected)) << at << ", " << form;
        };
        std::vector<T> values = input;
        std::vector<T> scratch(n);
        msort::stable_sort(values.begin(), values.end(), scratch.begin(), comp);
        expect_sorted(values, "lent");
        values = input;
        msort::stable_sort(values.data(), values.data() + n, comp);
        expect_sorted(values, "allocating");
        values = input;
        msort::stable_sort(msort::parallel(4), values.begin(), values.end(), comp);
        expect_sorted(values, "parallel");
        values = input;
        msort::stable_sort(msort::parallel(3), values.begin(), values.end(), scratch.begin(), comp);
        expect_sorted(values, "parallel, lent");
#ifdef MSORT_HAS_RANGES
        values = input;
        msort::stable_sort(values, comp);
        expect_sorted(values, "range");
#endif
        std::vector<std::size_t> positions(n);
        msort::stable_argsort(input.begin(), input.end(), positions.begin(), comp);
        EXPECT_EQ(positions, order) << at << ", argsort";
        values = input;
        std::vector<std::size_t> tags(n);
        std::iota(tags.begin(), tags.end(), std::size_t{0});
        msort::stable_sort_by_key(values.begin(), values.end(), tags.begin(), comp);
        expect_sorted(values, "sort by key");
        EXPECT_EQ(tags, order) << at << ", sort by key";
        // Records by such a key: the template merges and the key path's fallbacks.
        struct Record {
            T key;
            std::size_t tag;
        };
        std::vector<Record> records(n);
        for (std::size_t i = 0; i < n; ++i) {
            records[i] = {input[i], i};
        }
        msort::stable_sort(records.begin(), records.end(), comp, &Record::key);
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_EQ(records[i].tag, order[i]) << at << ", records, " << i;
        }
    }
}

TYPED_TEST(FloatOrders, EveryFormOnEveryPathSortsAsStdStableSort)
{
    using T = TypeParam;
    for (const char* path : msort::available_vector_paths()) {
        ASSERT_TRUE(msort::set_vector_path(path));
        sorts_as_std_stable_sort<T>(msort::total_order{}, path);
        sorts_as_std_stable_sort<T>(msort::total_order_descending{}, path);
        sorts_as_std_stable_sort<T>(msort::nan_last{}, path);
        sorts_as_std_stable_sort<T>(msort::nan_last_descending{}, path);
    }
}

// Where the element is no float or double of IEEE 754's formats, the orders compare as
// they say all the same.
TEST(FloatOrdersElsewhere, LongDoubleAndIntegers)
{
    using L = long double;
    const L nan = std::numeric_limits<L>::quiet_NaN();
    std::vector<L> values = {nan, L(1), -nan, L(0.0), L(-0.0), -std::numeric_limits<L>::infinity()};
    msort::stable_sort(values.begin(), values.end(), msort::total_order{});
    EXPECT_TRUE(std::isnan(values[0]) && std::signbit(values[0]));
    EXPECT_EQ(values[1], -std::numeric_limits<L>::infinity());
    EXPECT_TRUE(values[2] == 0 && std::signbit(values[2]));
    EXPECT_TRUE(values[3] == 0 && !std::signbit(values[3]));
    EXPECT_EQ(values[4], L(1));
    EXPECT_TRUE(std::isnan(values[5]) && !std::signbit(values[5]));
    std::vector<int> ints = {3, -1, 2};
    msort::stable_sort(ints.begin(), ints.end(), msort::nan_last_descending{});
    EXPECT_EQ(ints, (std::vector<int>{3, 2, -1}));
}

// The one mapping of numbers to unsigned bits in their order (detail/ordered_bits.h), which
// the counting sorts, the bucket pass, the key path and total_order all read: for every
// number type, a table of values in ascending order (the extremes, the neighbours of zero,
// for floating point the infinities, denormals, zeros of both signs and NaNs of both signs
// outermost, as totalOrder puts them) keeps its order as bits, reversed for descending
// order, and every value comes back bit for bit.
template <typename T>
class OrderedBits : public testing::Test {
    // The type parameter is the whole case: nothing more to set up.
};
using EveryNumberType =
    testing::Types<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                   std::uint32_t, std::int64_t, std::uint64_t, float, double>;
TYPED_TEST_SUITE(OrderedBits, EveryNumberType, testing::internal::DefaultNameGenerator);

template <typename T>
std::vector<T> ascending_table()
{
    using Limits = std::numeric_limits<T>;
    if constexpr (std::is_floating_point_v<T>) {
        const T nan = Limits::quiet_NaN();
        return {-nan,
                -Limits::infinity(),
                Limits::lowest(),
                T(-1),
                -Limits::min(),
                -Limits::denorm_min(),
                T(-0.0),
                T(0.0),
                Limits::denorm_min(),
                Limits::min(),
                T(1),
                Limits::max(),
                Limits::infinity(),
                nan};
    } else if constexpr (std::is_signed_v<T>) {
        return {Limits::min(), static_cast<T>(Limits::min() + 1), T(-1),        T(0),
                T(1),          static_cast<T>(Limits::max() - 1), Limits::max()};
    } else {
        return {T(0),
                T(1),
                static_cast<T>(Limits::max() / 2),
                static_cast<T>(Limits::max() / 2 + 1),
                static_cast<T>(Limits::max() - 1),
                Limits::max()};
    }
}

template <typename T>
bool same_bits(T a, T b)
{
    using U = msort::detail::ordered_bits_t<T>;
    U a_bits = 0;
    U b_bits = 0;
    std::memcpy(&a_bits, &a, sizeof a);
    std::memcpy(&b_bits, &b, sizeof b);
    return a_bits == b_bits;
}

TYPED_TEST(OrderedBits, KeepEveryNumberTypesOrderAndComeBack)
{
    using T = TypeParam;
    using msort::detail::from_ordered_bits;
    using msort::detail::Order;
    using msort::detail::to_ordered_bits;
    const std::vector<T> values = ascending_table<T>();
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "value " << i);
        const auto up = to_ordered_bits<Order::ascending>(values[i]);
        const auto down = to_ordered_bits<Order::descending>(values[i]);
        EXPECT_TRUE(same_bits(from_ordered_bits<T, Order::ascending>(up), values[i]));
        EXPECT_TRUE(same_bits(from_ordered_bits<T, Order::descending>(down), values[i]));
        if (i + 1 < values.size()) {
            EXPECT_LT(up, to_ordered_bits<Order::ascending>(values[i + 1]));
            EXPECT_GT(down, to_ordered_bits<Order::descending>(values[i + 1]));
        }
    }
}

}  // namespace
