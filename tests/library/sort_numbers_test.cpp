// The numbers' entry point, sort_numbers, for every type and both orders on every merge
// path of this build, against std::stable_sort with std::less or std::greater, byte for
// byte (so that the sign of a zero and a NaN's payload would show): at the lengths where
// the kernels change how they work, with runs of the types' extreme values, at every
// placement against a 32-byte boundary, between guard bytes. Where a path does not sort a
// type in an order, or declines the values (floating point with NaNs, or with zeros of
// both signs), it must return false and leave both arrays as they were.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/number_types.h"
#include "support/vector_paths.h"
#include "test_seams.h"

namespace {

using merge_sort_detail::VectorPath;
using msort::detail::Order;
using Random = std::mt19937_64;

constexpr Order ORDERS[] = {Order::ascending, Order::descending};

const char* order_name(Order order)
{
    return order == Order::ascending ? "ascending" : "descending";
}

// Every length up to a few times the kernels' short ranges, short merges and blocks (in
// elements of every width), then both sides of the powers of two up to 2048.
std::vector<std::size_t> lengths()
{
    std::vector<std::size_t> all;
    for (std::size_t n = 0; n <= 80; ++n) {
        all.push_back(n);
    }
    for (std::size_t power = 128; power <= 2048; power *= 2) {
        all.insert(all.end(), {power - 1, power, power + 1});
    }
    all.insert(all.end(), {1000, 4097});
    return all;
}

template <typename T>
T from_bits(std::uint64_t pattern)
{
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    const auto truncated = static_cast<Bits>(pattern);
    T value{};
    std::memcpy(&value, &truncated, sizeof value);
    return value;
}

// Values a sort must take: for floating point no NaN and no negative zero (the tests of
// declined inputs add those on purpose).
template <typename T>
T sortable(T value)
{
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(value)) {
            return T{1.5};
        }
        if (value == T{0}) {
            return T{0};
        }
    }
    return value;
}

// Bit patterns where a 64-bit compare done on 32-bit halves, or a signed compare of
// unsigned values, would go wrong; for 32-bit types their low halves.
constexpr std::uint64_t EDGE_PATTERNS[] = {
    0x0000000000000000, 0x0000000000000001, 0x000000007FFFFFFF, 0x0000000080000000,
    0x00000000FFFFFFFF, 0x0000000100000000, 0x7FFFFFFF00000000, 0x7FFFFFFFFFFFFFFF,
    0x8000000000000000, 0x8000000000000001, 0xFFFFFFFF00000000, 0xFFFFFFFFFFFFFFFF,
    0x80000000FFFFFFFF, 0x7FFFFFFF80000000,
};

// The extreme values of a type: both ends of its range, and for floating point the
// infinities, the denormals and the smallest normals besides.
template <typename T>
std::vector<T> extremes()
{
    using Limits = std::numeric_limits<T>;
    std::vector<T> all = {Limits::lowest(),
                          static_cast<T>(Limits::lowest() + 1),
                          T{0},
                          T{1},
                          static_cast<T>(Limits::max() - 1),
                          Limits::max()};
    if constexpr (std::is_floating_point_v<T>) {
        all.insert(all.end(), {Limits::infinity(), -Limits::infinity(), Limits::denorm_min(),
                               -Limits::denorm_min(), Limits::min(), -Limits::min(),
                               static_cast<T>(Limits::denorm_min() * 3)});
    } else if constexpr (std::is_signed_v<T>) {
        all.insert(all.end(), {T{-1}, static_cast<T>(Limits::lowest() + 2)});
    }
    return all;
}

// How the elements of an input are drawn. With halves_sorted, each half of the input
// (as the recursion splits it) is sorted in the order first: the input is then one
// merge of the kernel's, at the top.
template <typename T>
struct Shape {
    const char* name;
    std::function<T(std::size_t index, std::size_t count, Random& random)> value;
    bool halves_sorted;
};

template <typename T>
std::vector<Shape<T>> shapes()
{
    const auto pick = [](const std::vector<T>& choices, Random& r) {
        return choices[r() % choices.size()];
    };
    const auto number = [](std::size_t i) { return static_cast<T>(i % 1000000); };
    return {
        {"random", [](std::size_t, std::size_t, Random& r) { return sortable(from_bits<T>(r())); },
         false},
        {"random_halves_sorted",
         [](std::size_t, std::size_t, Random& r) { return sortable(from_bits<T>(r())); }, true},
        {"three_values",
         [](std::size_t, std::size_t, Random& r) { return static_cast<T>(r() % 3); }, false},
        {"three_values_halves_sorted",
         [](std::size_t, std::size_t, Random& r) { return static_cast<T>(r() % 3); }, true},
        {"extremes", [pick](std::size_t, std::size_t, Random& r) { return pick(extremes<T>(), r); },
         false},
        {"edge_bits",
         [](std::size_t, std::size_t, Random& r) {
             return sortable(from_bits<T>(EDGE_PATTERNS[r() % std::size(EDGE_PATTERNS)]));
         },
         true},
        {"lowest_and_highest",
         [](std::size_t, std::size_t, Random& r) {
             return r() % 2 != 0 ? std::numeric_limits<T>::lowest() : std::numeric_limits<T>::max();
         },
         false},
        // Mostly the value the padding takes in one order or the other.
        {"mostly_highest",
         [](std::size_t, std::size_t, Random& r) {
             return r() % 4 == 0 ? static_cast<T>(r() % 100) : std::numeric_limits<T>::max();
         },
         false},
        {"mostly_lowest",
         [](std::size_t, std::size_t, Random& r) {
             return r() % 4 == 0 ? static_cast<T>(r() % 100) : std::numeric_limits<T>::lowest();
         },
         true},
        // In a merge, stretches of eight from one run, then eight from the other.
        {"blocks_of_eight",
         [](std::size_t i, std::size_t n, Random&) {
             const std::size_t left_count = (n + 1) / 2;
             const std::size_t j = i < left_count ? i : i - left_count;
             const std::size_t block_start = j / 8 * 16;
             return static_cast<T>(block_start + (i < left_count ? 0 : 8) + (j % 8));
         },
         false},
        // One run almost wholly before the other, but for one element: the chains then
        // meet far from the middles of the runs, in either order.
        {"ascending_but_first_largest",
         [number](std::size_t i, std::size_t, Random&) {
             return i == 0 ? std::numeric_limits<T>::max() : number(i);
         },
         false},
        {"descending_but_last_largest",
         [number](std::size_t i, std::size_t n, Random&) {
             return i == n - 1 ? std::numeric_limits<T>::max() : number(n - i);
         },
         false},
        {"ascending", [number](std::size_t i, std::size_t, Random&) { return number(i); }, false},
        {"descending", [number](std::size_t i, std::size_t n, Random&) { return number(n - i); },
         false},
    };
}

template <typename T>
std::vector<T> drawn(const Shape<T>& shape, std::size_t count, Order order, Random& random)
{
    std::vector<T> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = shape.value(i, count, random);
    }
    if (shape.halves_sorted) {
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>((count + 1) / 2);
        if (order == Order::ascending) {
            std::sort(values.begin(), middle, std::less<T>());
            std::sort(middle, values.end(), std::less<T>());
        } else {
            std::sort(values.begin(), middle, std::greater<T>());
            std::sort(middle, values.end(), std::greater<T>());
        }
    }
    return values;
}

template <typename T>
std::vector<T> stably_sorted(std::vector<T> values, Order order)
{
    if (order == Order::ascending) {
        std::stable_sort(values.begin(), values.end(), std::less<T>());
    } else {
        std::stable_sort(values.begin(), values.end(), std::greater<T>());
    }
    return values;
}

// values and scratch, each in a byte buffer of its own, starting `shift` elements past
// a 32-byte boundary (scratch one further), with guard bytes on both sides.
template <typename T>
class PlacedArrays {
public:
    static constexpr std::size_t GUARD = 64;
    static constexpr unsigned char VALUES_GUARD = 0xA5;
    static constexpr unsigned char SCRATCH_GUARD = 0x5A;
    static constexpr unsigned char SCRATCH_JUNK = 0x3C;

    PlacedArrays(const std::vector<T>& input, std::size_t shift)
        : values_buffer_(buffer_size(input.size()), VALUES_GUARD),
          scratch_buffer_(buffer_size(input.size()), SCRATCH_GUARD),
          values_offset_(placed(values_buffer_, shift)),
          scratch_offset_(placed(scratch_buffer_, shift + 1)),
          count_(input.size())
    {
        if (count_ > 0) {
            std::memcpy(values_buffer_.data() + values_offset_, input.data(), bytes());
        }
        // Scratch starts out holding junk, as it does in a real sort.
        std::fill_n(scratch_buffer_.begin() + static_cast<std::ptrdiff_t>(scratch_offset_), bytes(),
                    SCRATCH_JUNK);
        values_before_ = values_buffer_;
        scratch_before_ = scratch_buffer_;
    }

    bool sort(VectorPath path, Order order)
    {
        return merge_sort_detail::sort_numbers_on(path, values(), scratch(),
                                                  static_cast<std::ptrdiff_t>(count_), order);
    }

    // Whether values holds `expected`, byte for byte, and no guard byte has changed.
    [[nodiscard]] testing::AssertionResult hold(const std::vector<T>& expected) const
    {
        if (count_ > 0 &&
            std::memcmp(values_buffer_.data() + values_offset_, expected.data(), bytes()) != 0) {
            return testing::AssertionFailure() << "the values differ from std::stable_sort's";
        }
        if (!guards_kept(values_buffer_, values_before_, values_offset_) ||
            !guards_kept(scratch_buffer_, scratch_before_, scratch_offset_)) {
            return testing::AssertionFailure() << "a guard byte was changed";
        }
        return testing::AssertionSuccess();
    }

    // Whether both buffers are exactly as they were.
    [[nodiscard]] testing::AssertionResult untouched() const
    {
        if (values_buffer_ != values_before_ || scratch_buffer_ != scratch_before_) {
            return testing::AssertionFailure() << "declined, but the arrays were written";
        }
        return testing::AssertionSuccess();
    }

private:
    static std::size_t buffer_size(std::size_t count)
    {
        return (count + 8) * sizeof(T) + 2 * GUARD;
    }

    static std::size_t placed(const std::vector<unsigned char>& buffer, std::size_t shift)
    {
        std::size_t offset = GUARD;
        while (reinterpret_cast<std::uintptr_t>(buffer.data() + offset) % 32 != 0) {
            ++offset;
        }
        return offset + (shift * sizeof(T));
    }

    [[nodiscard]] std::size_t bytes() const { return count_ * sizeof(T); }

    [[nodiscard]] bool guards_kept(const std::vector<unsigned char>& buffer,
                                   const std::vector<unsigned char>& before,
                                   std::size_t offset) const
    {
        return std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(offset),
                          before.begin()) &&
               std::equal(buffer.begin() + static_cast<std::ptrdiff_t>(offset + bytes()),
                          buffer.end(),
                          before.begin() + static_cast<std::ptrdiff_t>(offset + bytes()));
    }

    T* values() { return reinterpret_cast<T*>(values_buffer_.data() + values_offset_); }
    T* scratch() { return reinterpret_cast<T*>(scratch_buffer_.data() + scratch_offset_); }

    std::vector<unsigned char> values_buffer_;
    std::vector<unsigned char> scratch_buffer_;
    std::vector<unsigned char> values_before_;
    std::vector<unsigned char> scratch_before_;
    std::size_t values_offset_;
    std::size_t scratch_offset_;
    std::size_t count_;
};

// Whether a path sorts the type in the order at all: the vector paths every type and
// order, the scalar one int32 ascending only.
template <typename T>
bool sorts(VectorPath path, Order order)
{
    return path != VectorPath::scalar ||
           (std::is_same_v<T, std::int32_t> && order == Order::ascending);
}

template <typename T>
class SortNumbers : public testing::Test {
    // The type parameter is the whole case: nothing to set up.
};

class TypeNames {
public:
    template <typename T>
    static std::string GetName(int /*index*/)  // NOLINT(readability-identifier-naming)
    {
        return number_type_name<T>();
    }
};

TYPED_TEST_SUITE(SortNumbers, TestedNumberTypes, TypeNames);

TYPED_TEST(SortNumbers, SortsLikeStableSortOnEveryPath)
{
    using T = TypeParam;
    Random random(21);
    for (const VectorPath path : available_paths()) {
        for (const Order order : ORDERS) {
            for (const Shape<T>& shape : shapes<T>()) {
                for (const std::size_t length : lengths()) {
                    const std::vector<T> input = drawn(shape, length, order, random);
                    const std::vector<T> expected = stably_sorted(input, order);
                    for (std::size_t shift = 0; shift < 8; shift += (length > 100 ? 3 : 1)) {
                        PlacedArrays<T> arrays(input, shift);
                        const bool sorted = arrays.sort(path, order);
                        ASSERT_EQ(sorted, sorts<T>(path, order))
                            << merge_sort_detail::vector_path_name(path) << ", "
                            << order_name(order);
                        ASSERT_TRUE(sorted ? arrays.hold(expected) : arrays.untouched())
                            << merge_sort_detail::vector_path_name(path) << ", "
                            << order_name(order) << ", " << shape.name << ", " << length
                            << " elements, shifted " << shift;
                    }
                }
            }
        }
    }
}

// Each shape at each length, on every path, in both orders: sorted with std::stable_sort's
// bytes where the path sorts the type, untouched where it does not.
template <typename T>
void expect_stable_sorts_bytes(const std::vector<Shape<T>>& shapes,
                               std::initializer_list<std::size_t> lengths, Random& random)
{
    for (const VectorPath path : available_paths()) {
        for (const Order order : ORDERS) {
            for (const Shape<T>& shape : shapes) {
                for (const std::size_t length : lengths) {
                    const std::vector<T> input = drawn(shape, length, order, random);
                    PlacedArrays<T> arrays(input, 0);
                    const bool sorted = arrays.sort(path, order);
                    ASSERT_EQ(sorted, sorts<T>(path, order));
                    ASSERT_TRUE(sorted ? arrays.hold(stably_sorted(input, order))
                                       : arrays.untouched())
                        << merge_sort_detail::vector_path_name(path) << ", " << order_name(order)
                        << ", " << shape.name << ", " << length << " elements";
                }
            }
        }
    }
}

// Large arrays are spread into buckets before the kernels sort them (integers from 2^14,
// 2^15 or 2^16 elements, as the path and type have it, and few distinct ones from 2^16 on
// every path; double from 2^14 or 2^15, float from 2^16; input in runs merged as its runs
// stand first): on both sides of each threshold, with every shape, and with keys that
// leave one bucket too large (spread again: one far outlier, values packed in a narrow
// range far from zero), the bytes are std::stable_sort's.
TYPED_TEST(SortNumbers, LargeArraysThroughTheBucketsAsStableSort)
{
    using T = TypeParam;
    std::vector<Shape<T>> large_shapes = shapes<T>();
    large_shapes.push_back({"one_far_outlier",
                            [](std::size_t i, std::size_t, Random& r) {
                                return i == 7 ? std::numeric_limits<T>::max()
                                              : static_cast<T>(r() % 5000);
                            },
                            false});
    large_shapes.push_back({"narrow_range_far_from_zero",
                            [](std::size_t, std::size_t, Random& r) {
                                return static_cast<T>(static_cast<T>(100000) +
                                                      static_cast<T>(r() % 300));
                            },
                            false});
    // The one far value among the last ones, which the range's read takes one by one.
    large_shapes.push_back({"one_far_outlier_last",
                            [](std::size_t i, std::size_t n, Random& r) {
                                return i == n - 1 ? std::numeric_limits<T>::max()
                                                  : static_cast<T>(r() % 5000);
                            },
                            false});
    // Few distinct values over the whole range take the pass on every path.
    large_shapes.push_back({"sixteen_values_over_the_range",
                            [](std::size_t, std::size_t, Random& r) {
                                constexpr T STEP = std::numeric_limits<T>::max() / 16;
                                return static_cast<T>(static_cast<T>(r() % 16) * STEP);
                            },
                            false});
    // Values spread evenly over a range: floating point fills every bucket of its linear
    // spread (spread over many magnitudes, as "random" is, it crowds one and is declined).
    large_shapes.push_back({"spread_evenly_over_a_range",
                            [](std::size_t, std::size_t, Random& r) {
                                if constexpr (std::is_floating_point_v<T>) {
                                    return static_cast<T>(static_cast<double>(r() % 2000000) / 3.0 -
                                                          333333.0);
                                } else {
                                    return static_cast<T>(r() % 2000000);
                                }
                            },
                            false});
    // Runs rising then falling are left to the merges.
    large_shapes.push_back({"up_then_down",
                            [](std::size_t i, std::size_t n, Random&) {
                                return static_cast<T>(i < n / 2 ? i : n - i);
                            },
                            false});
    // One value at every 64th place (where a look at a sample reads) and random values
    // between: sorted whichever way the sample sends it.
    large_shapes.push_back({"one_value_where_sampled",
                            [](std::size_t i, std::size_t n, Random& r) {
                                return i % (n / 64) == 0 ? T{1} : sortable(from_bits<T>(r()));
                            },
                            false});
    // Integers over a range of at most 4096 keys are sorted by counting: around zero (the
    // sign flipped in the keys), and ranges of exactly 4096 keys and of one more.
    large_shapes.push_back({"narrow_range_around_zero",
                            [](std::size_t, std::size_t, Random& r) {
                                return static_cast<T>(static_cast<int>(r() % 201U) - 100);
                            },
                            false});
    for (const unsigned keys : {4096U, 4097U}) {
        large_shapes.push_back(
            {keys == 4096U ? "4096_keys" : "4097_keys",
             [keys](std::size_t i, std::size_t, Random& r) {
                 // Both ends of the range among the values.
                 const unsigned key = i < 2 ? (keys - 1) * static_cast<unsigned>(i)
                                            : static_cast<unsigned>(r() % keys);
                 return static_cast<T>(static_cast<T>(key) + static_cast<T>(1000));
             },
             false});
    }
    // One far value, half the rest within 2^12 and half within 2^30: the bucket that holds
    // the near values is spread again, and the one of its buckets that holds those within
    // 2^12 spread a third time (integers; floating point goes to the merges).
    large_shapes.push_back({"a_cluster_within_a_cluster",
                            [](std::size_t i, std::size_t, Random& r) {
                                if (i == 7) {
                                    return std::numeric_limits<T>::max();
                                }
                                return static_cast<T>(i % 2 == 0 ? r() % 4096U : r() % (1U << 30U));
                            },
                            false});
    Random random(22);
    expect_stable_sorts_bytes(large_shapes, {16383U, 16385U, 32767U, 32769U, 65535U, 65537U},
                              random);
}

// Where the pass makes more buckets (2^10 from 2^17 elements, 2^11 from 2^18, 2^12 from
// 2^19): values spread evenly over a range (every bucket filled), spread exponentially
// (the first buckets far fuller than the last), one far value (integers: the rest spread
// again in one bucket; floating point, crowded, to the merges) and sixteen values over the
// whole range. On every path, in both orders, the bytes are std::stable_sort's.
TYPED_TEST(SortNumbers, ManyBucketsAsStableSort)
{
    using T = TypeParam;
    const std::vector<Shape<T>> many_bucket_shapes = {
        {"spread_evenly_over_a_range",
         [](std::size_t, std::size_t, Random& r) {
             if constexpr (std::is_floating_point_v<T>) {
                 return static_cast<T>(static_cast<double>(r() % 3000000) / 7.0 - 200000.0);
             } else {
                 return static_cast<T>(r() % 3000000);
             }
         },
         false},
        {"spread_exponentially",
         [](std::size_t, std::size_t, Random& r) {
             const double unit = (static_cast<double>(r()) + 1.0) / 4294967296.0;
             return static_cast<T>(-std::log(unit) * 1000.0);
         },
         false},
        {"one_far_value",
         [](std::size_t i, std::size_t, Random& r) {
             return i == 11 ? std::numeric_limits<T>::max() : static_cast<T>(r() % 100000);
         },
         false},
        {"sixteen_values_over_the_range",
         [](std::size_t, std::size_t, Random& r) {
             constexpr T STEP = std::numeric_limits<T>::max() / 16;
             return static_cast<T>(static_cast<T>(r() % 16) * STEP);
         },
         false},
    };
    Random random(24);
    expect_stable_sorts_bytes(many_bucket_shapes, {131073U, 262147U, 524309U}, random);
}

// Arrays of 16 MB and more are counted in cells, grouped into buckets of some 2^16 values,
// each spread again: values spread normally (the cells of the middle fuller than those of
// the ends, and grouped fewer to a bucket), an eighth of them in one cell (a bucket of its
// own, spread again), an eighth of them one value. On every path, in both orders, the
// bytes are std::stable_sort's.
TYPED_TEST(SortNumbers, LargestArraysInTwoLevelsAsStableSort)
{
    using T = TypeParam;
    const Shape<T> shape = {"spread_normally_with_a_full_cell_and_one_value",
                            [](std::size_t i, std::size_t, Random& r) {
                                if (i % 8 == 0) {
                                    return static_cast<T>(3000 + (r() % 1000));
                                }
                                if (i % 8 == 1) {
                                    return static_cast<T>(123456);
                                }
                                std::uint64_t sum = 0;
                                for (int k = 0; k < 4; ++k) {
                                    sum += r() % (1U << 20U);
                                }
                                return static_cast<T>(sum);
                            },
                            false};
    const std::size_t length = (std::size_t{16} << 20U) / sizeof(T) + 7;
    Random random(25);
    expect_stable_sorts_bytes<T>({shape}, {length}, random);
}

// Nearly sorted input is sorted around its strays (from 2^14 elements): values moved
// anywhere, a block of large values moved early (the last kept value then taken for the
// stray), small ones moved late, alone or in a block, ties; and input that the merges sort
// instead: too many values moved for the look, two sorted runs (taken back value after
// value until the pass gives up). On every path, in both orders, the bytes are
// std::stable_sort's.
TYPED_TEST(SortNumbers, NearlySortedInputAroundItsStraysAsStableSort)
{
    using T = TypeParam;
    using Change = std::function<void(std::vector<T>&, Random&)>;
    const auto swap_some = [](std::size_t in_a_thousand) {
        return [in_a_thousand](std::vector<T>& v, Random& r) {
            for (std::size_t k = v.size() * in_a_thousand / 1000; k > 0; --k) {
                std::swap(v[r() % v.size()], v[r() % v.size()]);
            }
        };
    };
    const std::vector<std::pair<const char*, Change>> changes = {
        {"one_in_a_hundred_swapped", swap_some(5)},
        {"one_in_ten_swapped", swap_some(50)},
        {"a_block_moved_early",
         [](std::vector<T>& v, Random&) {
             std::rotate(v.begin() + 100, v.end() - 40, v.end());  // the 40 largest
         }},
        {"a_block_moved_late",
         [](std::vector<T>& v, Random&) {
             std::rotate(v.begin(), v.begin() + 40, v.end() - 100);  // the 40 smallest
         }},
        {"two_sorted_runs",
         [](std::vector<T>& v, Random&) {
             std::rotate(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
         }},
        {"small_values_moved_late",
         [](std::vector<T>& v, Random& r) {
             for (std::size_t k = 0; k < 30; ++k) {
                 std::swap(v[k * 7], v[v.size() - 1 - (r() % 1000)]);
             }
         }},
    };
    Random random(31);
    for (const VectorPath path : available_paths()) {
        for (const Order order : ORDERS) {
            if (!sorts<T>(path, order)) {
                continue;
            }
            for (const auto& [name, change] : changes) {
                for (const std::size_t length : {16383U, 16384U, 100000U}) {
                    for (const std::size_t distinct : {std::size_t{1000000}, std::size_t{50}}) {
                        std::vector<T> input(length);
                        for (std::size_t i = 0; i < length; ++i) {
                            const std::size_t value = i * distinct / length;  // ties where few
                            input[i] = static_cast<T>(value);
                        }
                        if (order == Order::descending) {
                            std::reverse(input.begin(), input.end());
                        }
                        change(input, random);
                        PlacedArrays<T> arrays(input, 0);
                        ASSERT_TRUE(arrays.sort(path, order));
                        ASSERT_TRUE(arrays.hold(stably_sorted(input, order)))
                            << merge_sort_detail::vector_path_name(path) << ", "
                            << order_name(order) << ", " << name << ", " << length << " elements, "
                            << distinct << " values at most";
                    }
                }
            }
        }
    }
}

// Input in a few runs is merged as its runs stand (from 2^14 elements, at most 128 runs),
// a run in the opposite order reversed first: sawtooths of equal teeth (the kernel's
// merge of halves), of teeth of unequal lengths (merged a block at a time), teeth falling
// with ties, runs rising and falling in turn, and as many teeth as the runs take and one
// more (then the pass or the merges). On every path, in both orders, the bytes are
// std::stable_sort's.
TYPED_TEST(SortNumbers, InputInRunsAsStableSort)
{
    using T = TypeParam;
    // The i-th of n values in `teeth` runs, rising (or falling) from each run's start.
    struct Runs {
        const char* name;
        std::size_t teeth;
        bool unequal;  // teeth of lengths that differ
        bool falling;  // every other tooth falling, its values in pairs of ties
    };
    const Runs cases[] = {
        {"two_teeth", 2, false, false},
        {"three_unequal_teeth", 3, true, false},
        {"sixteen_teeth", 16, false, false},
        {"rising_and_falling_with_ties", 16, false, true},
        {"seventeen_unequal_teeth", 17, true, true},
        {"128_teeth", 128, false, false},
        {"129_teeth", 129, false, false},
    };
    Random random(32);
    for (const VectorPath path : available_paths()) {
        for (const Order order : ORDERS) {
            if (!sorts<T>(path, order)) {
                continue;
            }
            for (const Runs& runs : cases) {
                for (const std::size_t length : {16384U, 100003U}) {
                    // Where each tooth starts: evenly, or at places drawn at random.
                    std::vector<std::size_t> starts;
                    starts.reserve(runs.teeth);
                    for (std::size_t tooth = 0; tooth < runs.teeth; ++tooth) {
                        starts.push_back(runs.unequal && tooth > 0 ? 1 + (random() % (length - 1))
                                                                   : tooth * length / runs.teeth);
                    }
                    std::sort(starts.begin(), starts.end());
                    std::vector<T> input(length);
                    std::size_t tooth = 0;
                    for (std::size_t i = 0; i < length; ++i) {
                        while (tooth + 1 < starts.size() && i >= starts[tooth + 1]) {
                            ++tooth;
                        }
                        const std::size_t along = i - starts[tooth];
                        const bool down = runs.falling && tooth % 2 == 1;
                        input[i] = static_cast<T>(down ? (length - along) / 2 : along + tooth);
                    }
                    PlacedArrays<T> arrays(input, 0);
                    ASSERT_TRUE(arrays.sort(path, order));
                    ASSERT_TRUE(arrays.hold(stably_sorted(input, order)))
                        << merge_sort_detail::vector_path_name(path) << ", " << order_name(order)
                        << ", " << runs.name << ", " << length << " elements";
                }
            }
        }
    }
}

// Floating point: the values that a merge network cannot place as a stable merge does
// are declined whole, wherever they stand, and the arrays left as they were; a sign of
// zero alone is sorted.
template <typename T>
class SortFloatingPoint : public testing::Test {
    // The type parameter is the whole case: nothing to set up.
};

using FloatTypes = testing::Types<float, double>;
TYPED_TEST_SUITE(SortFloatingPoint, FloatTypes, TypeNames);

TYPED_TEST(SortFloatingPoint, DeclinesNaNsAndBothZerosAnywhere)
{
    using T = TypeParam;
    const T quiet_nan = std::numeric_limits<T>::quiet_NaN();
    // Negative, quiet, payload 1; positive, signalling, payload 1.
    const T other_nan = from_bits<T>(sizeof(T) == 4 ? 0xFFC00001U : 0xFFF8000000000001U);
    const T signalling_nan = from_bits<T>(sizeof(T) == 4 ? 0x7F800001U : 0x7FF0000000000001U);
    ASSERT_TRUE(std::isnan(other_nan) && std::isnan(signalling_nan));
    struct Case {
        const char* name;
        std::vector<T> special;  // placed among ordinary values
        bool sorted;
    };
    const Case cases[] = {
        {"a NaN", {quiet_nan}, false},
        {"NaNs of different payloads and signs", {quiet_nan, other_nan, -quiet_nan}, false},
        {"a signalling NaN", {signalling_nan}, false},
        {"both zeros", {T{0}, -T{0}}, false},
        {"both zeros, apart", {-T{0}, T{5}, T{0}}, false},
        {"negative zeros only", {-T{0}, -T{0}, -T{0}}, true},
        {"positive zeros only", {T{0}, T{0}}, true},
        {"infinities and denormals",
         {std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity(),
          std::numeric_limits<T>::denorm_min(), -std::numeric_limits<T>::denorm_min()},
         true},
    };
    constexpr std::size_t DECLINE_LENGTHS[] = {4, 7, 8, 9, 16, 17, 37, 64, 65, 1000, 1003};
    Random random(22);
    for (const VectorPath path : available_paths()) {
        if (path == VectorPath::scalar) {
            continue;  // declines every floating-point input, checked above
        }
        for (const Order order : ORDERS) {
            for (const Case& c : cases) {
                for (const std::size_t length : DECLINE_LENGTHS) {
                    // The special values at the front, the back, in the middle and in the
                    // elements past the last whole vector.
                    for (const std::size_t at : {std::size_t{0}, length - c.special.size(),
                                                 length / 2, length - 1 - (length % 8)}) {
                        std::vector<T> input(length);
                        for (T& value : input) {
                            value = static_cast<T>(static_cast<int>(random() % 9) - 4) / T{4};
                            value = value == T{0} ? T{0.125} : value;
                        }
                        const std::size_t first = std::min(at, length - c.special.size());
                        std::copy(c.special.begin(), c.special.end(),
                                  input.begin() + static_cast<std::ptrdiff_t>(first));
                        PlacedArrays<T> arrays(input, at % 8);
                        const bool sorted = arrays.sort(path, order);
                        ASSERT_EQ(sorted, c.sorted) << merge_sort_detail::vector_path_name(path)
                                                    << ", " << order_name(order) << ", " << c.name
                                                    << " at " << first << " of " << length;
                        ASSERT_TRUE(sorted ? arrays.hold(stably_sorted(input, order))
                                           : arrays.untouched())
                            << merge_sort_detail::vector_path_name(path) << ", "
                            << order_name(order) << ", " << c.name << " at " << first << " of "
                            << length;
                    }
                }
            }
        }
    }
}

// The library's entry point takes the chosen path: on a processor with a vector path it
// sorts every type in both orders.
TYPED_TEST(SortNumbers, EntryPointTakesTheChosenPath)
{
    using T = TypeParam;
    const VectorPath chosen = merge_sort_detail::chosen_vector_path();
    for (const Order order : ORDERS) {
        std::vector<T> values = {T{3}, T{1}, T{2}, T{1}, T{0}};
        std::vector<T> scratch(values.size());
        const std::vector<T> before = values;
        const bool sorted = msort::detail::sort_numbers(
            values.data(), scratch.data(), static_cast<std::ptrdiff_t>(values.size()), order);
        EXPECT_EQ(sorted, sorts<T>(chosen, order)) << order_name(order);
        EXPECT_EQ(values, sorted ? stably_sorted(before, order) : before) << order_name(order);
    }
}

// The values sorted into the order, or (reversed) into the opposite one.
template <typename T>
std::vector<T> ordered_or_reversed(const std::vector<T>& values, Order order, bool reversed)
{
    std::vector<T> ordered = stably_sorted(values, order);
    if (reversed) {
        std::reverse(ordered.begin(), ordered.end());
    }
    return ordered;
}

// Input already in the order, or in the opposite one (ties included), is taken as it
// stands or reversed where it lies: the scratch is never written, and the bytes are
// std::stable_sort's.
TYPED_TEST(SortNumbers, OrderedInputIsReadOnceAndReversedInputReversed)
{
    using T = TypeParam;
    for (const VectorPath path : available_paths()) {
        for (const Order order : ORDERS) {
            if (!sorts<T>(path, order)) {
                continue;
            }
            for (const std::size_t n : {2U, 3U, 100U, 4097U, 100000U}) {
                std::vector<T> ties(n);
                for (std::size_t i = 0; i < n; ++i) {
                    const std::size_t value = i / 3;  // three of each
                    ties[i] = static_cast<T>(value);
                }
                for (const bool reversed : {false, true}) {
                    std::vector<T> values = ordered_or_reversed(ties, order, reversed);
                    const std::vector<T> expected = stably_sorted(values, order);
                    std::vector<T> scratch(n, T{7});
                    const std::vector<T> untouched = scratch;
                    ASSERT_TRUE(
                        merge_sort_detail::sort_numbers_on(path, values.data(), scratch.data(),
                                                           static_cast<std::ptrdiff_t>(n), order));
                    EXPECT_EQ(values, expected) << order_name(order) << ", " << n;
                    EXPECT_EQ(scratch, untouched) << order_name(order) << ", " << n;
                }
            }
        }
    }
}

// The look reads whole registers at a time: input in order, or in the opposite order,
// but for one pair of neighbours exchanged, at any place (each lane of each register of
// a look, and the tail after the last whole one), is sorted, not taken as it stands.
TYPED_TEST(SortNumbers, OneExchangedPairAnywhereIsNotTakenAsOrdered)
{
    using T = TypeParam;
    constexpr std::size_t N = 300;  // several looks of four 512-bit registers, and a tail
    for (const VectorPath path : available_paths()) {
        for (const Order order : ORDERS) {
            if (!sorts<T>(path, order)) {
                continue;
            }
            std::vector<T> ascending(N);
            for (std::size_t i = 0; i < N; ++i) {
                ascending[i] = static_cast<T>(i);
            }
            for (const bool reversed : {false, true}) {
                const std::vector<T> ordered = ordered_or_reversed(ascending, order, reversed);
                const std::vector<T> expected = stably_sorted(ordered, order);
                for (std::size_t place = 1; place < N; ++place) {
                    std::vector<T> values = ordered;
                    std::swap(values[place - 1], values[place]);
                    std::vector<T> scratch(N);
                    ASSERT_TRUE(
                        merge_sort_detail::sort_numbers_on(path, values.data(), scratch.data(),
                                                           static_cast<std::ptrdiff_t>(N), order));
                    ASSERT_EQ(values, expected)
                        << vector_path_name(path) << ", " << order_name(order)
                        << (reversed ? ", reversed" : "") << ", exchanged at " << place;
                }
            }
        }
    }
}

// Every path is taken when asked for: sort_numbers_on a path sorts on that path's own
// kernel (a dispatch that fell back to another would pass every test above), and the
// entry point on the best path this processor has, the last of available_paths().
TYPED_TEST(SortNumbers, EachPathSortsOnItsOwnKernel)
{
    using T = TypeParam;
    const std::vector<VectorPath> paths = available_paths();
    ASSERT_EQ(merge_sort_detail::chosen_vector_path(), paths.back());
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
    // The compiler's own CPUID check, apart from the library's.
    if (__builtin_cpu_supports("avx2")) {
        EXPECT_TRUE(merge_sort_detail::vector_path_available(VectorPath::avx2));
    }

#endif
    const auto kernel_name = [] {
        const char* const name = merge_sort_detail::last_sort_numbers_kernel();
        return std::string(name != nullptr ? name : "none");
    };
    for (const Order order : ORDERS) {
        for (const VectorPath path : paths) {
            std::vector<T> values = {T{3}, T{1}, T{2}, T{1}, T{0}, T{5}, T{4}};
            std::vector<T> scratch(values.size());
            const bool sorted = merge_sort_detail::sort_numbers_on(
                path, values.data(), scratch.data(), static_cast<std::ptrdiff_t>(values.size()),
                order);
            EXPECT_EQ(sorted, sorts<T>(path, order));
            EXPECT_EQ(kernel_name(), sorted ? merge_sort_detail::vector_path_name(path) : "none")
                << order_name(order);
        }
        std::vector<T> values = {T{2}, T{1}, T{0}};
        std::vector<T> scratch(values.size());
        const bool sorted = msort::detail::sort_numbers(values.data(), scratch.data(), 3, order);
        EXPECT_EQ(kernel_name(),
                  sorted ? merge_sort_detail::vector_path_name(paths.back()) : "none")
            << order_name(order);
    }
}

}  // namespace
