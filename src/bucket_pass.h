#ifndef SRC_BUCKET_PASS_H
#define SRC_BUCKET_PASS_H

// Large arrays of numbers are first spread into buckets by their values' top bits, then
// each bucket is sorted on the kernel on its own: three reads of the array (its range,
// the buckets' counts, the scatter into the scratch) in place of the top merge levels,
// which at these sizes go through the outer caches and memory, and buckets small enough
// for the inner caches. Equal values that the kernels take are the same bytes, so the order
// the scatter leaves them in cannot be seen; the buckets follow each other in the values'
// order, so each bucket's sort puts its values in their places. A bucket still too large
// (keys skewed, or clustered in a few buckets) is spread again by its own range.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "number_steps.h"

namespace merge_sort_detail::buckets {

// Whether the pass takes an array: from the kernel's bucket_min on. Each kernel has 0 for
// floating point: its bits, as integers, spread random values unevenly (most fall in the
// few buckets of the largest exponents), and the pass then cost more than it saved.
template <typename T>
bool takes_buckets(const MergeKernel<T>& kernel, Index count)
{
    return kernel.bucket_min > 0 && count >= kernel.bucket_min;
}

// Buckets a pass: 2^9 for 4-byte types, 2^10 for 8-byte ones (a bucket of random input
// of 10^6 elements then holds some 2000 or 1000, in the inner caches).
template <typename T>
inline constexpr int BUCKET_BITS = sizeof(T) == 4 ? 9 : 10;

template <typename T>
using Key = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;

// The value's bits as an unsigned integer that orders as the value does in ORDER: the
// sign bit flipped for signed integers; for floating point, every bit of a negative value
// flipped and the sign bit of a positive one set (so -0 comes before +0, which the kernels
// never see together, and no NaN reaches here).
template <Order ORDER, typename T>
Key<T> key_of(T value)
{
    using K = Key<T>;
    constexpr K SIGN = K{1} << ((8 * sizeof(T)) - 1);
    K bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    if constexpr (std::is_floating_point_v<T>) {
        bits = (bits & SIGN) != 0 ? static_cast<K>(~bits) : static_cast<K>(bits | SIGN);
    } else if constexpr (std::is_signed_v<T>) {
        bits ^= SIGN;
    }
    return ORDER == Order::ascending ? bits : static_cast<K>(~bits);
}

template <typename K>
int bit_width(K value)
{
    int width = 0;
    for (; value != 0; value >>= 1U) {
        ++width;
    }
    return width;
}

// The shift that leaves a key's top BUCKET_BITS bits over the range [low, high].
template <typename T>
unsigned shift_for(Key<T> low, Key<T> high)
{
    const int width = bit_width(static_cast<Key<T>>(high - low));
    return width > BUCKET_BITS<T> ? static_cast<unsigned>(width - BUCKET_BITS<T>) : 0U;
}

template <Order ORDER, typename T>
void sort_in_buckets(const MergeKernel<T>& kernel, T* values, T* scratch, Index count);

// Sorts the bucket scratch[first .. first + size) into values[first .. first + size).
template <Order ORDER, typename T>
void sort_bucket(const MergeKernel<T>& kernel, T* values, T* scratch, Index first, Index size)
{
    if (takes_buckets(kernel, size)) {
        sort_in_buckets<ORDER>(kernel, scratch + first, values + first, size);
        copy_values(values + first, scratch + first, size);
    } else if (size >= 2) {
        KernelSteps<ORDER, T> back(kernel, scratch, values);
        msort::detail::sort_into(back, first, size, true);
    } else if (size == 1) {
        values[first] = scratch[first];
    }
}

// Sorts values[0 .. count), count >= 2, in place, scratch[0 .. count) as working space.
template <Order ORDER, typename T>
void sort_in_buckets(const MergeKernel<T>& kernel, T* values, T* scratch, Index count)
{
    using K = Key<T>;
    constexpr int BITS = BUCKET_BITS<T>;
    constexpr std::size_t BUCKETS = std::size_t{1} << BITS;
    K low = key_of<ORDER>(values[0]);
    K high = low;
    for (Index i = 1; i < count; ++i) {
        const K key = key_of<ORDER>(values[i]);
        low = key < low ? key : low;
        high = key > high ? key : high;
    }
    if (low == high) {
        return;  // one value throughout
    }
    const unsigned shift = shift_for<T>(low, high);
    Index ends[BUCKETS] = {};
    for (Index i = 0; i < count; ++i) {
        ++ends[static_cast<std::size_t>((key_of<ORDER>(values[i]) - low) >> shift)];
    }
    // Each bucket's start, moved to its end by the scatter.
    Index start = 0;
    for (Index& bucket : ends) {
        const Index size = bucket;
        bucket = start;
        start += size;
    }
    for (Index i = 0; i < count; ++i) {
        scratch[ends[static_cast<std::size_t>((key_of<ORDER>(values[i]) - low) >> shift)]++] =
            values[i];
    }
    // Each bucket from the scratch back into the values, sorted.
    Index first = 0;
    for (const Index end : ends) {
        sort_bucket<ORDER>(kernel, values, scratch, first, end - first);
        first = end;
    }
}

}  // namespace merge_sort_detail::buckets

#endif
