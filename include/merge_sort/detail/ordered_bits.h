#ifndef MERGE_SORT_DETAIL_ORDERED_BITS_H
#define MERGE_SORT_DETAIL_ORDERED_BITS_H

// Numbers as unsigned integers of their width that order as the numbers do: the one
// mapping that the counting sorts, the bucket pass, the key path and total_order read.
// - unsigned integers: their bits;
// - signed integers: their bits with the sign bit flipped (two's complement: the negatives
//   then lie below the positives, each group in its order);
// - float and double (IEEE 754's formats): negatives complemented (a larger magnitude is
//   smaller), positives with the sign bit set above them. That is IEEE 754's totalOrder:
//   -0 before +0, the NaNs beyond the infinities on their sign's side.
// Descending order is the complement of the ascending bits.

#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "config.h"

namespace msort::detail {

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

// Whether T has ordered bits here: the integers, and float and double of IEEE 754's formats.
template <typename T>
constexpr bool has_ordered_bits()
{
    return std::is_integral_v<T> || has_float_bits<T>();
}

template <typename T>
using ordered_bits_t = std::conditional_t<
    sizeof(T) == 1, std::uint8_t,
    std::conditional_t<sizeof(T) == 2, std::uint16_t,
                       std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;

// What an integer's bits are xor-ed with to give its ordered bits in ORDER: the sign bit
// for signed types, and every bit for descending order.
template <typename T>
constexpr ordered_bits_t<T> integer_order_mask(Order order) noexcept
{
    using U = ordered_bits_t<T>;
    constexpr U SIGN = std::is_signed_v<T> ? static_cast<U>(U{1} << ((8 * sizeof(T)) - 1)) : U{0};
    return order == Order::ascending ? SIGN : static_cast<U>(~SIGN);
}

// A float's or double's bits (unsigned U) to their ordered bits, and back.
template <typename U>
constexpr U ordered_from_float_bits(U bits) noexcept
{
    constexpr U SIGN = U{1} << (std::numeric_limits<U>::digits - 1);
    return (bits & SIGN) != 0 ? static_cast<U>(~bits) : static_cast<U>(bits | SIGN);
}

template <typename U>
constexpr U float_bits_from_ordered(U ordered) noexcept
{
    constexpr U SIGN = U{1} << (std::numeric_limits<U>::digits - 1);
    return (ordered & SIGN) != 0 ? static_cast<U>(ordered ^ SIGN) : static_cast<U>(~ordered);
}

template <Order ORDER = Order::ascending, typename T>
ordered_bits_t<T> to_ordered_bits(T value) noexcept
{
    static_assert(has_ordered_bits<T>(), "ordered bits are for integers, float and double");
    using U = ordered_bits_t<T>;
    U bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    if constexpr (std::is_floating_point_v<T>) {
        bits = ordered_from_float_bits(bits);
        return ORDER == Order::ascending ? bits : static_cast<U>(~bits);
    } else {
        return static_cast<U>(bits ^ integer_order_mask<T>(ORDER));
    }
}

template <typename T, Order ORDER = Order::ascending>
T from_ordered_bits(ordered_bits_t<T> ordered) noexcept
{
    static_assert(has_ordered_bits<T>(), "ordered bits are for integers, float and double");
    using U = ordered_bits_t<T>;
    U bits = 0;
    if constexpr (std::is_floating_point_v<T>) {
        bits =
            float_bits_from_ordered(ORDER == Order::ascending ? ordered : static_cast<U>(~ordered));
    } else {
        bits = static_cast<U>(ordered ^ integer_order_mask<T>(ORDER));
    }
    T value{};
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace msort::detail

#endif
