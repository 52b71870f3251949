#ifndef MERGE_SORT_DETAIL_COUNTING_H
#define MERGE_SORT_DETAIL_COUNTING_H

// 8- and 16-bit integers by counting. Equal integers cannot be told apart, so any route to
// the sorted bytes is a stable sort, and with at most 65536 distinct values counting them
// is the shortest:
// - 8 bits: one pass counts the 256 values, a second writes each value as often as it
//   was counted. Nothing but the range is touched, nothing allocated.
// - 16 bits: a radix sort of two 8-bit digits through the scratch, both digits' counts
//   taken in one pass: the low digit from the values into the scratch, the high one back.
//   (One pass over a table of 65536 counts would need 512 KiB beside the arrays, more than
//   a lent-scratch form may take and than the second-level cache holds.) A digit that
//   every value shares is not scattered on.
// Each value is sorted by its order index: its bits as an unsigned number, the sign bit
// flipped for signed types, and every bit flipped for descending order.
// Part of the sort of stable_sort.h (dispatch.h calls it).

#include <array>
#include <cstddef>
#include <type_traits>

#include "number_entries.h"

namespace msort::detail {

// Below these counts the widened kernels sort faster than the counting tables are made
// and read (measured at 10^2 and 10^3 elements).
constexpr Index COUNTING_MIN_8 = 96;
constexpr Index COUNTING_MIN_16 = 768;

template <typename T>
constexpr unsigned order_mask(bool descending)
{
    constexpr unsigned BITS = 8 * sizeof(T);
    constexpr unsigned SIGN = std::is_signed_v<T> ? 1U << (BITS - 1) : 0U;
    constexpr unsigned ALL = (1U << BITS) - 1;
    return SIGN ^ (descending ? ALL : 0U);
}

template <typename T>
unsigned order_index(T value, unsigned mask)
{
    return static_cast<unsigned>(static_cast<std::make_unsigned_t<T>>(value)) ^ mask;
}

template <typename T>
T value_of_index(unsigned index, unsigned mask)
{
    return static_cast<T>(static_cast<std::make_unsigned_t<T>>(index ^ mask));
}

using DigitCounts = std::array<Index, 256>;

// The counts turned into where each digit's run begins; whether one digit holds them all.
inline bool starts_of(DigitCounts& counts, Index count)
{
    Index start = 0;
    bool one_digit = false;
    for (Index& digit : counts) {
        one_digit = one_digit || digit == count;
        const Index next = start + digit;
        digit = start;
        start = next;
    }
    return one_digit;
}

// values[0 .. count), 8-bit integers, indexed in Index (traits.h's Indexed).
template <typename T, typename Values>
void counting_sort_8(Values values, Index count, bool descending)
{
    const unsigned mask = order_mask<T>(descending);
    DigitCounts counts{};
    for (Index i = 0; i < count; ++i) {
        ++counts[order_index(static_cast<T>(values[i]), mask)];
    }
    Index at = 0;
    for (unsigned index = 0; index < counts.size(); ++index) {
        const T value = value_of_index<T>(index, mask);
        for (const Index end = at + counts[index]; at < end; ++at) {
            values[at] = value;
        }
    }
}

// One digit's scatter, in its order: to[start of the digit ...] = from[i].
template <typename T, typename From, typename To>
void scatter_digit(From from, To to, Index count, DigitCounts& next, unsigned mask, unsigned shift)
{
    for (Index i = 0; i < count; ++i) {
        const T value = from[i];
        to[next[(order_index(value, mask) >> shift) & 0xFFU]++] = value;
    }
}

// values[0 .. count), 16-bit integers, scratch[0 .. count) lent; both indexed in Index.
template <typename T, typename Values, typename Scratch>
void radix_sort_16(Values values, Scratch scratch, Index count, bool descending)
{
    const unsigned mask = order_mask<T>(descending);
    DigitCounts low{};
    DigitCounts high{};
    for (Index i = 0; i < count; ++i) {
        const unsigned index = order_index(static_cast<T>(values[i]), mask);
        ++low[index & 0xFFU];
        ++high[index >> 8U];
    }
    const bool one_low = starts_of(low, count);
    const bool one_high = starts_of(high, count);
    if (one_low && one_high) {
        return;  // all equal
    }
    if (one_low || one_high) {
        // One digit orders them: one scatter into the scratch, and back.
        scatter_digit<T>(values, scratch, count, one_low ? high : low, mask, one_low ? 8U : 0U);
        for (Index i = 0; i < count; ++i) {
            values[i] = scratch[i];
        }
        return;
    }
    scatter_digit<T>(values, scratch, count, low, mask, 0U);
    scatter_digit<T>(scratch, values, count, high, mask, 8U);
}

}  // namespace msort::detail

#endif
