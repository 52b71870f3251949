#ifndef MERGE_SORT_DETAIL_FLOAT_ORDER_STEPS_H
#define MERGE_SORT_DETAIL_FLOAT_ORDER_STEPS_H

// What the floating-point orders of float_orders.h are made of: their comparisons, and
// how the sort takes them to the kernels on float and double (of IEEE 754's formats):
// total_order sorts the values' ordered bits (ordered_bits.h) as unsigned integers, in the
// values' own memory, and maps them back; nan_last sets the NaNs aside, in their order,
// behind the numbers, which are then sorted as std::less (or std::greater) sorts them.

// std::signbit and std::isnan are wanted only for the floating-point types with no bit
// layout of their own here (long double): GCC's and clang's builtins, where they are, spare
// every includer <cmath>, one of the standard library's largest headers.
#if !defined(__GNUC__) && !defined(__clang__)
#include <cmath>
#endif
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <type_traits>

#include "config.h"
#include "ordered_bits.h"

namespace msort {

// The orders themselves (float_orders.h).
struct total_order;
struct total_order_descending;
struct nan_last;
struct nan_last_descending;

namespace detail {

template <typename T>
bool sign_bit_of(T value) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_signbit(value) != 0;
#else
    return std::signbit(value);
#endif
}

template <typename T>
bool nan_of(T value) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    return __builtin_isnan(value) != 0;
#else
    return std::isnan(value);
#endif
}

// Whether a value is a NaN, by its bits where it has IEEE 754's (so that -ffast-math,
// which lets the compiler assume there are none, cannot drop the test).
template <typename T>
bool is_nan_value(const T& value) noexcept
{
    if constexpr (has_float_bits<T>()) {
        using U = float_bits_t<T>;
        constexpr U MAGNITUDE = static_cast<U>(~U{0}) >> 1U;
        constexpr U FRACTION = (U{1} << (std::numeric_limits<T>::digits - 1)) - 1;
        constexpr U INFINITY_BITS = MAGNITUDE ^ FRACTION;  // all exponent bits, no fraction
        U bits = 0;
        std::memcpy(&bits, &value, sizeof value);
        return (bits & MAGNITUDE) > INFINITY_BITS;
    } else if constexpr (std::is_floating_point_v<T>) {
        return nan_of(value);
    } else {
        return false;
    }
}

// a before b in totalOrder.
template <typename T>
bool total_order_before(const T& a, const T& b) noexcept
{
    if constexpr (has_float_bits<T>()) {
        return to_ordered_bits(a) < to_ordered_bits(b);
    } else if constexpr (std::is_floating_point_v<T>) {
        // By sign first (-0 before +0, -NaN before everything), then by magnitude.
        const bool a_negative = sign_bit_of(a);
        const bool b_negative = sign_bit_of(b);
        if (a_negative != b_negative) {
            return a_negative;
        }
        const bool a_nan = is_nan_value(a);
        const bool b_nan = is_nan_value(b);
        if (a_nan || b_nan) {
            return a_negative ? a_nan && !b_nan : b_nan && !a_nan;
        }
        return a < b;
    } else {
        return a < b;
    }
}

// a before b when the numbers go by < (or > where DESCENDING) and the NaNs after them; <
// only between numbers, which -ffast-math's assumptions leave exact.
template <bool DESCENDING, typename T>
bool numbers_then_nans(const T& a, const T& b) noexcept
{
    if (is_nan_value(b)) {
        return !is_nan_value(a);
    }
    return !is_nan_value(a) && (DESCENDING ? b < a : a < b);
}

template <typename Comp>
constexpr bool is_total_order()
{
    return std::is_same_v<Comp, total_order> || std::is_same_v<Comp, total_order_descending>;
}

template <typename Comp>
constexpr bool is_nan_last()
{
    return std::is_same_v<Comp, nan_last> || std::is_same_v<Comp, nan_last_descending>;
}

// Maps values[0 .. count) in place to their totalOrder keys, or back: the same bytes read
// as the unsigned type, which the kernels then sort (they see the memory only as that type,
// behind the library's call, as for the other number types).
template <bool TO_KEYS, typename T>
void map_total_order_keys(T* values, Index count) noexcept
{
    using U = float_bits_t<T>;
    for (Index i = 0; i < count; ++i) {
        U bits = 0;
        std::memcpy(&bits, values + i, sizeof bits);
        bits = TO_KEYS ? ordered_from_float_bits(bits) : float_bits_from_ordered(bits);
        std::memcpy(values + i, &bits, sizeof bits);
    }
}

// The values' totalOrder keys, in their own memory.
template <typename T>
float_bits_t<T>* as_total_order_keys(T* values)
{
    return reinterpret_cast<float_bits_t<T>*>(values);
}

// Moves the NaNs of values[0 .. count) behind the numbers, each group in its order,
// through the scratch; returns how many numbers there are.
template <typename T>
Index numbers_before_nans(T* values, T* scratch, Index count) noexcept
{
    Index numbers = 0;
    Index nans = 0;
    for (Index i = 0; i < count; ++i) {
        if (is_nan_value(values[i])) {
            scratch[nans++] = values[i];
        } else {
            values[numbers++] = values[i];
        }
    }
    std::memcpy(values + numbers, scratch, static_cast<std::size_t>(nans) * sizeof(T));
    return numbers;
}

// values[0 .. count) of float or double sorted in Comp, a total_order or nan_last order,
// scratch[0 .. count) lent: by `sort(first, count, scratch, comp)`, the caller's sort of
// contiguous numbers under std::less or std::greater (on one thread or on a policy's),
// given the keys or the numbers.
template <typename Comp, typename T, typename Sort>
void sort_in_float_order(T* values, T* scratch, Index count, Sort&& sort)
{
    constexpr bool DESCENDING =
        std::is_same_v<Comp, total_order_descending> || std::is_same_v<Comp, nan_last_descending>;
    if constexpr (is_total_order<Comp>()) {
        // Every bit pattern has a key of its own: the keys' sort is the stable one.
        using Keys = float_bits_t<T>;
        // The barriers keep the values' accesses and the keys' apart (traits.h,
        // as_kernel_type).
        map_total_order_keys<true>(values, count);
        std::conditional_t<DESCENDING, std::greater<Keys>, std::less<Keys>> keys_order;
        compiler_memory_barrier();
        sort(as_total_order_keys(values), count, as_total_order_keys(scratch), keys_order);
        compiler_memory_barrier();
        map_total_order_keys<false>(values, count);
    } else {
        // The NaNs, all equal and after every number, go behind the numbers in their
        // order; the numbers are then sorted as std::less or std::greater sorts them.
        static_assert(is_nan_last<Comp>());
        const Index numbers = numbers_before_nans(values, scratch, count);
        std::conditional_t<DESCENDING, std::greater<T>, std::less<T>> numbers_order;
        sort(values, numbers, scratch, numbers_order);
    }
}

}  // namespace detail
}  // namespace msort

#endif
