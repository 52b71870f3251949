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
// Each value is sorted by its order index: its ordered bits (ordered_bits.h), for an
// integer its bits xor-ed with one mask.
// Part of the sort of stable_sort.h (dispatch.h calls it).

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>

#include "number_entries.h"
#include "ordered_bits.h"

namespace msort::detail {

// Below these counts the widened kernels sort faster than the counting tables are made
// and read (measured at 10^2 and 10^3 elements).
constexpr Index COUNTING_MIN_8 = 96;
constexpr Index COUNTING_MIN_16 = 768;

template <typename T>
constexpr unsigned order_mask(bool descending)
{
    return integer_order_mask<T>(descending ? Order::descending : Order::ascending);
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

// The passes of the counting sorts, written once: on the caller's thread each takes the
// whole range; on threads (parallel/counting.h) each takes a chunk [first, end) of it.

// Adds the digit (shift 0 or 8) of each value of from[first .. end) to counts.
template <typename T, typename From>
void count_digit(From from, Index first, Index end, DigitCounts& counts, unsigned mask,
                 unsigned shift)
{
    for (Index i = first; i < end; ++i) {
        ++counts[(order_index(static_cast<T>(from[i]), mask) >> shift) & 0xFFU];
    }
}

// One digit's scatter of from[first .. end), in its order: each value to
// to[next[its digit]++].
template <typename T, typename From, typename To>
void scatter_digit(From from, To to, Index first, Index end, DigitCounts& next, unsigned mask,
                   unsigned shift)
{
    for (Index i = first; i < end; ++i) {
        const T value = from[i];
        to[next[(order_index(value, mask) >> shift) & 0xFFU]++] = value;
    }
}

// The stretch out[first .. end) of the sorted 8-bit values, from how many there are of
// each (totals, by order index): each value's run where it falls inside the stretch.
template <typename T, typename Out>
void write_counted(Out out, const DigitCounts& totals, unsigned mask, Index first, Index end)
{
    Index start = 0;
    for (unsigned index = 0; index < 256 && start < end; ++index) {
        const Index run_end = start + totals[index];
        const T value = value_of_index<T>(index, mask);
        for (Index at = std::max(start, first), stop = std::min(run_end, end); at < stop; ++at) {
            out[at] = value;
        }
        start = run_end;
    }
}

// values[0 .. count), 8-bit integers, indexed in Index (traits.h's Indexed).
template <typename T, typename Values>
void counting_sort_8(Values values, Index count, bool descending)
{
    const unsigned mask = order_mask<T>(descending);
    DigitCounts counts{};
    count_digit<T>(values, 0, count, counts, mask, 0U);
    write_counted<T>(values, counts, mask, 0, count);
}

// values[0 .. count), 16-bit integers, scratch[0 .. count) lent; both indexed in Index.
// On one thread both digits are counted in one pass.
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
        scatter_digit<T>(values, scratch, 0, count, one_low ? high : low, mask, one_low ? 8U : 0U);
        for (Index i = 0; i < count; ++i) {
            values[i] = scratch[i];
        }
        return;
    }
    scatter_digit<T>(values, scratch, 0, count, low, mask, 0U);
    scatter_digit<T>(scratch, values, 0, count, high, mask, 8U);
}

}  // namespace msort::detail

#endif
