#ifndef EVERY_TYPE_TABLE_H
#define EVERY_TYPE_TABLE_H

// Every element type that std::stable_sort takes, times every form of the library, times
// the iterator kinds, each sorted and compared with std::stable_sort's result element by
// element (floating point by its bytes' meaning: a -0.0 where std::stable_sort has +0.0
// is a fault). A file that includes this header names the element types of its group
// (every_type_test.cpp); each group is a test program of its own, built as C++17 and
// as C++20, so that the compilers and clang-tidy spread the table over the cores.
//
// What each combination does:
//   element types   from make_value(r), a few distinct keys so that equal keys are many
//   iterator kinds  T*, std::vector<T>::iterator (std::vector<bool>'s for bool),
//                   std::deque<T>::iterator, an iterator whose difference_type is int,
//                   and one that also converts to its pointer (libstdc++'s test kind)
//   orders          the default (comp and proj left out), std::greater<>, a comparator of
//                   the keys only (equal keys keep their order: stability shows), and
//                   std::less<> over a projection to the key (the key path)
//   forms           iterator and range, lent and allocating, msort::parallel(4) and
//                   std::execution::par where the library has it, stable_argsort and
//                   stable_sort_by_key

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <memory>
#include <numeric>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <merge_sort/parallel_sort.h>

#ifdef MSORT_HAS_RANGES
#include <ranges>
#include <span>
#endif

#include "support/int_indexed.h"
#include "support/std_policies.h"

namespace every_type {

// ---- The element types beyond the built-in ones ------------------------------------------

enum Colour { red, green, blue, cyan, magenta, yellow };
enum class Size : unsigned char { small, medium, large, huge };

// The comparisons of a type ordered by its key alone, as std::ranges::less asks of it
// (std::totally_ordered): equal keys are equal, whatever else the elements hold.
#define EVERY_TYPE_ORDERED_BY_KEY(Type)                                             \
    friend bool operator<(const Type& a, const Type& b) { return a.key < b.key; }   \
    friend bool operator>(const Type& a, const Type& b) { return a.key > b.key; }   \
    friend bool operator<=(const Type& a, const Type& b) { return a.key <= b.key; } \
    friend bool operator>=(const Type& a, const Type& b) { return a.key >= b.key; } \
    friend bool operator==(const Type& a, const Type& b) { return a.key == b.key; } \
    friend bool operator!=(const Type& a, const Type& b) { return a.key != b.key; }

// A record that the key path takes by its key (trivially copyable); the id tells equal
// keys apart.
struct Record {
    std::int64_t key = 0;
    std::int32_t id = 0;
    EVERY_TYPE_ORDERED_BY_KEY(Record)
};

// A type that can only be moved, ordered by its key; the id tells equal keys apart.
struct MoveOnly {
    int key = 0;              // NOLINT(misc-non-private-member-variables-in-classes)
    std::unique_ptr<int> id;  // NOLINT(misc-non-private-member-variables-in-classes)

    MoveOnly() = default;
    MoveOnly(int k, int i) : key(k), id(std::make_unique<int>(i)) {}
    EVERY_TYPE_ORDERED_BY_KEY(MoveOnly)
};

using Pair = std::pair<int, int>;
using Tuple = std::tuple<short, std::string, double>;

// ---- Values, keys and equality ----------------------------------------------------------------

// The i-th element of an input drawn from r: few distinct keys, so that equal keys are
// many, and for class types a second member that tells equal keys apart.
template <typename T>
T make_value(std::uint32_t r, int i)
{
    const auto few = static_cast<int>(r % 23);
    if constexpr (std::is_same_v<T, bool>) {
        return (r & 1U) != 0;
    } else if constexpr (std::is_enum_v<T>) {
        return static_cast<T>(r % 4);
    } else if constexpr (std::is_floating_point_v<T>) {
        // Zeros of both signs among the values: equal, told apart by their bytes.
        if (few == 0) {
            return (r & 64U) != 0 ? T(-0.0) : T(0.0);
        }
        return static_cast<T>(few - 11) * T(0.75);
    } else if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_signed_v<T>) {
            return static_cast<T>(few - 11);
        } else {
            return static_cast<T>(few + (r % 3 == 0 ? 200 : 0));
        }
    } else if constexpr (std::is_same_v<T, Pair>) {
        return {few % 7, i};
    } else if constexpr (std::is_same_v<T, Tuple>) {
        return {static_cast<short>(few % 5), std::to_string(few), i * 0.5};
    } else if constexpr (std::is_same_v<T, Record>) {
        return {few % 9, i};
    } else if constexpr (std::is_same_v<T, std::string>) {
        return std::string(static_cast<std::size_t>(few % 6), static_cast<char>('a' + few));
    } else {
        static_assert(std::is_same_v<T, MoveOnly>);
        return {few % 8, i};
    }
}

// The key that the key-only comparator and the projection order by: coarser than the
// element, so that many elements share one.
struct KeyOf {
    template <typename T>
    auto operator()(const T& value) const
    {
        if constexpr (std::is_same_v<T, bool>) {
            return value;
        } else if constexpr (std::is_class_v<T> && std::is_convertible_v<const T&, bool>) {
            return static_cast<bool>(value);  // std::vector<bool>'s proxy
        } else if constexpr (std::is_enum_v<T>) {
            return static_cast<int>(value) / 2;
        } else if constexpr (std::is_floating_point_v<T>) {
            return std::floor(value / 2);
        } else if constexpr (std::is_integral_v<T>) {
            return static_cast<T>(value / 4);
        } else if constexpr (std::is_same_v<T, Pair>) {
            return value.first;
        } else if constexpr (std::is_same_v<T, Tuple>) {
            return std::get<0>(value);
        } else if constexpr (std::is_same_v<T, std::string>) {
            return value.size();
        } else {
            return value.key;
        }
    }
};

struct KeyLess {
    template <typename T>
    bool operator()(const T& a, const T& b) const
    {
        return KeyOf{}(a) < KeyOf{}(b);
    }
};

template <typename T>
bool same(const T& a, const T& b)
{
    if constexpr (std::is_floating_point_v<T>) {
        return a == b && std::signbit(a) == std::signbit(b);
    } else if constexpr (std::is_same_v<T, Record>) {
        return a.key == b.key && a.id == b.id;
    } else if constexpr (std::is_same_v<T, MoveOnly>) {
        return a.key == b.key && a.id != nullptr && b.id != nullptr && *a.id == *b.id;
    } else {
        return a == b;
    }
}

// ---- Orders ---------------------------------------------------------------------------------

// Each order calls a form with what it adds to the call, and says how std::stable_sort
// orders by the same.
struct DefaultOrder {
    template <typename Call>
    static void call(Call&& form)
    {
        form();
    }
    template <typename T>
    static bool before(const T& a, const T& b)
    {
        return a < b;
    }
};
struct Greater {
    template <typename Call>
    static void call(Call&& form)
    {
        form(std::greater<>{});
    }
    template <typename T>
    static bool before(const T& a, const T& b)
    {
        return a > b;
    }
};
struct ByKey {
    template <typename Call>
    static void call(Call&& form)
    {
        form(KeyLess{});
    }
    template <typename T>
    static bool before(const T& a, const T& b)
    {
        return KeyLess{}(a, b);
    }
};
struct Projected {
    template <typename Call>
    static void call(Call&& form)
    {
        form(std::less<>{}, KeyOf{});
    }
    template <typename T>
    static bool before(const T& a, const T& b)
    {
        return KeyOf{}(a) < KeyOf{}(b);
    }
};

// ---- Iterator kinds ---------------------------------------------------------------------------

// The iterator of int_indexed.h, which also converts to its pointer, as libstdc++'s test
// iterators do: an index of another type than int is then ambiguous between its
// operator[] and the pointer's.
template <typename T>
class Converting : public IntIterator<T> {
public:
    using IntIterator<T>::IntIterator;
    Converting() = default;
    explicit Converting(IntIterator<T> it) : IntIterator<T>(it) {}
    // NOLINTNEXTLINE(google-explicit-constructor,hicpp-explicit-conversions): what is tested
    operator T*() const { return &**this; }

    Converting& operator++()
    {
        IntIterator<T>::operator++();
        return *this;
    }
    Converting operator++(int)  // NOLINT(cert-dcl21-cpp)
    {
        return Converting(IntIterator<T>::operator++(0));
    }
    Converting& operator--()
    {
        IntIterator<T>::operator--();
        return *this;
    }
    Converting operator--(int)  // NOLINT(cert-dcl21-cpp)
    {
        return Converting(IntIterator<T>::operator--(0));
    }
    Converting& operator+=(int n)
    {
        IntIterator<T>::operator+=(n);
        return *this;
    }
    Converting& operator-=(int n)
    {
        IntIterator<T>::operator-=(n);
        return *this;
    }
    friend Converting operator+(Converting it, int n) { return it += n; }
    friend Converting operator+(int n, Converting it) { return it += n; }
    friend Converting operator-(Converting it, int n) { return it -= n; }
    friend int operator-(Converting a, Converting b)
    {
        return static_cast<const IntIterator<T>&>(a) - static_cast<const IntIterator<T>&>(b);
    }
};

// A container of n elements and the iterators of one kind over it.
template <typename T>
struct Buffer {
    explicit Buffer(std::size_t n) : size(n), elements(std::make_unique<T[]>(n)) {}
    std::size_t size;  // NOLINT(misc-non-private-member-variables-in-classes)
    // NOLINTNEXTLINE(misc-non-private-member-variables-in-classes,modernize-avoid-c-arrays)
    std::unique_ptr<T[]> elements;  // an array: bool too
    T* begin() { return elements.get(); }
    T* end() { return elements.get() + size; }
    T& operator[](std::size_t i) { return elements[i]; }
};

// RANGE: whether the range forms are tried with this kind. clang before 15 takes no
// std::ranges::subrange of the int-indexed iterators with libstdc++ 12's concepts.
#if defined(__clang__) && __clang_major__ < 15
constexpr bool INT_INDEXED_RANGES = false;
#else
constexpr bool INT_INDEXED_RANGES = true;
#endif

struct Pointer {
    static constexpr const char* NAME = "pointer";
    static constexpr bool RANGE = true;
    template <typename T>
    using Container = Buffer<T>;
    template <typename T>
    static T* begin(Buffer<T>& c)
    {
        return c.begin();
    }
    template <typename T>
    static T* end(Buffer<T>& c)
    {
        return c.end();
    }
#ifdef MSORT_HAS_RANGES
    template <typename T>
    static std::span<T> range(Buffer<T>& c)
    {
        return {c.begin(), c.size};
    }
#endif
};

struct Vector {
    static constexpr const char* NAME = "vector";
    static constexpr bool RANGE = true;
    template <typename T>
    using Container = std::vector<T>;
    template <typename C>
    static auto begin(C& c)
    {
        return c.begin();
    }
    template <typename C>
    static auto end(C& c)
    {
        return c.end();
    }
    template <typename C>
    static C& range(C& c)
    {
        return c;
    }
};

struct Deque : Vector {
    static constexpr const char* NAME = "deque";
    template <typename T>
    using Container = std::deque<T>;
};

struct IntDifference {
    static constexpr const char* NAME = "int difference";
    static constexpr bool RANGE = INT_INDEXED_RANGES;
    template <typename T>
    using Container = Buffer<T>;
    template <typename T>
    static IntIterator<T> begin(Buffer<T>& c)
    {
        return IntIterator<T>(c.begin());
    }
    template <typename T>
    static IntIterator<T> end(Buffer<T>& c)
    {
        return IntIterator<T>(c.end());
    }
#ifdef MSORT_HAS_RANGES
    template <typename T>
    static auto range(Buffer<T>& c)
    {
        return std::ranges::subrange(begin(c), end(c));
    }
#endif
};

struct ConvertsToPointer : IntDifference {
    static constexpr const char* NAME = "converts to its pointer";
    template <typename T>
    static Converting<T> begin(Buffer<T>& c)
    {
        return Converting<T>(c.begin());
    }
    template <typename T>
    static Converting<T> end(Buffer<T>& c)
    {
        return Converting<T>(c.end());
    }
#ifdef MSORT_HAS_RANGES
    template <typename T>
    static auto range(Buffer<T>& c)
    {
        return std::ranges::subrange(begin(c), end(c));
    }
#endif
};

// ---- The check ---------------------------------------------------------------------------------

template <typename Kind, typename T>
typename Kind::template Container<T> make_input(std::size_t n, std::uint32_t seed)
{
    typename Kind::template Container<T> c(n);
    std::uint32_t r = seed;
    for (std::size_t i = 0; i < n; ++i) {
        r = (r * 1664525U) + 1013904223U;
        c[i] = make_value<T>(r >> 8, static_cast<int>(i));
    }
    return c;
}

// What std::stable_sort makes of the same input, and the positions it took them from.
template <typename T, typename Order>
std::pair<std::vector<T>, std::vector<std::size_t>> reference(std::size_t n, std::uint32_t seed)
{
    auto input = make_input<Vector, T>(n, seed);
    std::vector<std::size_t> positions(n);
    std::iota(positions.begin(), positions.end(), std::size_t{0});
    std::stable_sort(positions.begin(), positions.end(), [&](std::size_t a, std::size_t b) {
        return Order::before(input[a], input[b]);
    });
    std::stable_sort(input.begin(), input.end(),
                     [](const T& a, const T& b) { return Order::before(a, b); });
    return {std::move(input), std::move(positions)};
}

template <typename C, typename T>
void expect_elements(C& sorted, const std::vector<T>& expected, const std::string& what)
{
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (!same<T>(sorted[i], expected[i])) {
            ADD_FAILURE() << what << ": element " << i << " of " << expected.size()
                          << " differs from std::stable_sort's";
            return;
        }
    }
}

template <typename Out>
void expect_positions(const Out& positions, const std::vector<std::size_t>& expected,
                      const std::string& what)
{
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (static_cast<std::size_t>(positions[i]) != expected[i]) {
            ADD_FAILURE() << what << ": position " << i << " of " << expected.size()
                          << " differs from std::stable_sort's";
            return;
        }
    }
}

// Sorts one input with `form` (which takes the container, a scratch and what the order
// adds) and compares it with std::stable_sort's.
template <typename Kind, typename T, typename Order, typename Form>
void check_sort(std::size_t n, const std::string& what, Form form)
{
    const std::uint32_t seed = 12345U + static_cast<std::uint32_t>(n);
    const auto expected = reference<T, Order>(n, seed);
    auto values = make_input<Kind, T>(n, seed);
    typename Kind::template Container<T> scratch(n);
    Order::call([&](auto... order) { form(values, scratch, order...); });
    expect_elements(values, expected.first, what);
}

// The policy forms where `policy` is given, else the sequential ones (Sequential).
struct Sequential {};

template <typename Policy, typename... Rest>
decltype(auto) argsort_with(const Policy& policy, Rest&&... rest)
{
    if constexpr (std::is_same_v<Policy, Sequential>) {
        return msort::stable_argsort(std::forward<Rest>(rest)...);
    } else {
        return msort::stable_argsort(policy, std::forward<Rest>(rest)...);
    }
}

template <typename Policy, typename... Rest>
decltype(auto) sort_by_key_with(const Policy& policy, Rest&&... rest)
{
    if constexpr (std::is_same_v<Policy, Sequential>) {
        return msort::stable_sort_by_key(std::forward<Rest>(rest)...);
    } else {
        return msort::stable_sort_by_key(policy, std::forward<Rest>(rest)...);
    }
}

template <typename Kind, typename T, typename Order, typename Policy = Sequential>
void check_argsort(std::size_t n, const std::string& what, const Policy& policy = {})
{
    const std::uint32_t seed = 777U + static_cast<std::uint32_t>(n);
    const auto expected = reference<T, Order>(n, seed);
    auto values = make_input<Kind, T>(n, seed);
    std::vector<std::uint32_t> positions(n);
    Order::call([&](auto... order) {
        const auto end = argsort_with(policy, Kind::begin(values), Kind::end(values),
                                      positions.begin(), order...);
        EXPECT_EQ(end, positions.end()) << what;
    });
    expect_positions(positions, expected.second, what + ", argsort");
    expect_elements(values, make_input<Vector, T>(n, seed), what + ", argsort's input");
#ifdef MSORT_HAS_RANGES
    if constexpr (Kind::RANGE) {
        std::vector<long> wide(n);
        Order::call([&](auto... order) {
            const auto end = argsort_with(policy, Kind::range(values), wide, order...);
            EXPECT_EQ(end, wide.end()) << what;
        });
        expect_positions(wide, expected.second, what + ", argsort of the range");
    }
#endif
}

template <typename Kind, typename T, typename Order, typename Policy = Sequential>
void check_sort_by_key(std::size_t n, const std::string& what, const Policy& policy = {})
{
    const std::uint32_t seed = 4242U + static_cast<std::uint32_t>(n);
    const auto expected = reference<T, Order>(n, seed);
    auto keys = make_input<Kind, T>(n, seed);
    std::deque<std::size_t> values(n);
    std::iota(values.begin(), values.end(), std::size_t{0});
    Order::call([&](auto... order) {
        const auto ends =
            sort_by_key_with(policy, Kind::begin(keys), Kind::end(keys), values.begin(), order...);
        EXPECT_TRUE(ends.keys_end == Kind::end(keys)) << what;
        EXPECT_TRUE(ends.values_end == values.end()) << what;
    });
    expect_elements(keys, expected.first, what + ", sort by key: keys");
    expect_positions(values, expected.second, what + ", sort by key: values");
#ifdef MSORT_HAS_RANGES
    if constexpr (Kind::RANGE) {
        auto range_keys = make_input<Kind, T>(n, seed);
        std::vector<std::size_t> range_values(n);
        std::iota(range_values.begin(), range_values.end(), std::size_t{0});
        Order::call([&](auto... order) {
            const auto ends =
                sort_by_key_with(policy, Kind::range(range_keys), range_values, order...);
            EXPECT_TRUE(ends.values_end == range_values.end()) << what;
        });
        expect_elements(range_keys, expected.first, what + ", sort by key of the range: keys");
        expect_positions(range_values, expected.second,
                         what + ", sort by key of the range: values");
    }
#endif
}

// The sizes every form sorts; the policy forms also one past the size from which they
// use threads.
constexpr std::size_t SIZES[] = {0, 1, 2, 3, 17, 100, 1500};
constexpr std::size_t PARALLEL_SIZE = msort::detail::PARALLEL_THRESHOLD + 1001;

// LARGE: the policy forms also on an input long enough for threads.
template <typename Kind, typename T, typename Order, bool LARGE>
void check_every_form()
{
    const std::string kind = Kind::NAME;
    const auto sequential = [&](std::size_t n) {
        const std::string at = kind + ", " + std::to_string(n) + " elements";
        check_sort<Kind, T, Order>(n, at + ", allocating", [](auto& v, auto&, auto... order) {
            EXPECT_TRUE(msort::stable_sort(Kind::begin(v), Kind::end(v), order...) == Kind::end(v));
        });
        check_sort<Kind, T, Order>(n, at + ", lent", [](auto& v, auto& s, auto... order) {
            EXPECT_TRUE(msort::stable_sort(Kind::begin(v), Kind::end(v), Kind::begin(s),
                                           order...) == Kind::end(v));
        });
#ifdef MSORT_HAS_RANGES
        if constexpr (Kind::RANGE) {
            check_sort<Kind, T, Order>(n, at + ", range", [](auto& v, auto&, auto... order) {
                msort::stable_sort(Kind::range(v), order...);
            });
            check_sort<Kind, T, Order>(
                n, at + ", range, lent", [](auto& v, auto& s, auto... order) {
                    msort::stable_sort(Kind::range(v), Kind::range(s), order...);
                });
        }
#endif
        check_argsort<Kind, T, Order>(n, at);
        check_sort_by_key<Kind, T, Order>(n, at);
    };
    const auto parallel = [&](std::size_t n) {
        const std::string at = kind + ", " + std::to_string(n) + " elements";
        check_argsort<Kind, T, Order>(n, at + ", parallel", msort::parallel(4));
        check_sort_by_key<Kind, T, Order>(n, at + ", parallel", msort::parallel(4));
        check_sort<Kind, T, Order>(n, at + ", parallel", [](auto& v, auto&, auto... order) {
            msort::stable_sort(msort::parallel(4), Kind::begin(v), Kind::end(v), order...);
        });
        check_sort<Kind, T, Order>(n, at + ", parallel, lent", [](auto& v, auto& s, auto... order) {
            msort::stable_sort(msort::parallel(4), Kind::begin(v), Kind::end(v), Kind::begin(s),
                               order...);
        });
#ifdef MSORT_HAS_STD_POLICIES
        check_sort<Kind, T, Order>(
            n, at + ", std::execution::par", [](auto& v, auto&, auto... order) {
                msort::stable_sort(policies::par, Kind::begin(v), Kind::end(v), order...);
            });
#endif
#ifdef MSORT_HAS_RANGES
        if constexpr (Kind::RANGE) {
            check_sort<Kind, T, Order>(n, at + ", parallel range, lent",
                                       [](auto& v, auto& s, auto... order) {
                                           msort::stable_sort(msort::parallel(3), Kind::range(v),
                                                              Kind::range(s), order...);
                                       });
        }
#endif
    };
    for (const std::size_t n : SIZES) {
        sequential(n);
    }
    parallel(1500);
    if constexpr (LARGE) {
        parallel(PARALLEL_SIZE);
    }
}

template <typename T>
class EveryElementType : public testing::Test {
    // The typed tests' fixture: the type is all it holds.
};

}  // namespace every_type

// The body of each group's test: every kind and order for the group's types.
#endif
