#ifndef MERGE_SORT_FLOAT_ORDERS_H
#define MERGE_SORT_FLOAT_ORDERS_H

// Two orders for floating point with NaNs, as comparators for every form of the library:
//
//   msort::total_order        IEEE 754 totalOrder: -NaN < -inf < ... < -0 < +0 < ... < +inf
//                             < +NaN, NaNs by their payload (a larger one further out);
//                             every bit pattern has its place, so no two differ and equal
//   msort::total_order_descending   the same, reversed
//   msort::nan_last           the numbers by <, every NaN after them (NumPy's order):
//                             NaNs equal to each other, -0 equal to +0, so those keep
//                             their input order
//   msort::nan_last_descending      the numbers by >, the NaNs still after them
//
// With std::less, a NaN makes the order no strict weak order, and the result is unspecified.
// On float and double (of IEEE 754's formats) these orders are taken to the kernels:
// total_order sorts the values' bits mapped to unsigned integers in the same order, and
// nan_last sets the NaNs aside in their order and sorts the numbers as std::less does.
// On other types they compare as described (long double: NaNs of one sign are equal,
// whatever their payload); for a type that is no floating point, total_order and nan_last
// are <, their twins >.

// std::signbit and std::isnan are wanted only for the floating-point types with no bit
// layout of their own here (long double): GCC's and clang's builtins, where they are, spare
// every includer <cmath>, one of the standard library's largest headers.
#if !defined(__GNUC__) && !defined(__clang__)
#include <cmath>
#endif
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "detail/number_entries.h"

namespace msort {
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

// The unsigned integer type of floating point T's bits, for the IEEE 754 formats of float
// and double; void for others.
template <typename T>
using float_bits_t = std::conditional_t<
    std::is_same_v<T, float> && std::numeric_limits<float>::is_iec559 && sizeof(float) == 4,
    std::uint32_t,
    std::conditional_t<std::is_same_v<T, double> && std::numeric_limits<double>::is_iec559 &&
                           sizeof(double) == 8,
                       std::uint64_t, void>>;

template <typename T>
constexpr bool has_float_bits()
{
    return !std::is_void_v<float_bits_t<T>>;
}

// The bits as an unsigned number in totalOrder: negatives complemented (a larger
// magnitude is smaller), the sign bit set above the positives.
template <typename U>
constexpr U ordered_from_bits(U bits) noexcept
{
    constexpr U SIGN = U{1} << (std::numeric_limits<U>::digits - 1);
    return (bits & SIGN) != 0 ? static_cast<U>(~bits) : static_cast<U>(bits | SIGN);
}

template <typename U>
constexpr U bits_from_ordered(U ordered) noexcept
{
    constexpr U SIGN = U{1} << (std::numeric_limits<U>::digits - 1);
    return (ordered & SIGN) != 0 ? static_cast<U>(ordered ^ SIGN) : static_cast<U>(~ordered);
}

template <typename T>
float_bits_t<T> total_order_key(T value) noexcept
{
    float_bits_t<T> bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    return ordered_from_bits(bits);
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
        return total_order_key(a) < total_order_key(b);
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

}  // namespace detail

struct total_order {
    template <typename T>
    bool operator()(const T& a, const T& b) const noexcept
    {
        return detail::total_order_before(a, b);
    }
};

struct total_order_descending {
    template <typename T>
    bool operator()(const T& a, const T& b) const noexcept
    {
        return detail::total_order_before(b, a);
    }
};

struct nan_last {
    template <typename T>
    bool operator()(const T& a, const T& b) const noexcept
    {
        return detail::numbers_then_nans<false>(a, b);
    }
};

struct nan_last_descending {
    template <typename T>
    bool operator()(const T& a, const T& b) const noexcept
    {
        return detail::numbers_then_nans<true>(a, b);
    }
};

namespace detail {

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
        bits = TO_KEYS ? ordered_from_bits(bits) : bits_from_ordered(bits);
        std::memcpy(values + i, &bits, sizeof bits);
    }
}

template <typename T>
void to_total_order_keys(T* values, Index count) noexcept
{
    map_total_order_keys<true>(values, count);
}

template <typename T>
void from_total_order_keys(T* values, Index count) noexcept
{
    map_total_order_keys<false>(values, count);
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

}  // namespace detail
}  // namespace msort

#endif
