#ifndef SRC_BUCKET_PASS_H
#define SRC_BUCKET_PASS_H

// Large arrays of numbers are first spread into buckets by their values (integers by
// their top bits, floating point linearly), then each bucket is sorted on the kernel on its own:
// three reads of the array (its range, the buckets' counts, the scatter into the scratch)
// and a look at each bucket (whether it is in order already) in place of the top merge
// levels, which at these sizes go through the outer caches and memory, and buckets small
// enough for the inner caches. Equal values that the kernels take are the same bytes, so the order
// the scatter leaves them in cannot be seen; the buckets follow each other in the values'
// order, so each bucket's sort puts its values in their places. A bucket still too large
// (keys skewed, or clustered in a few buckets, or a group of cells of the two levels that
// the largest arrays take) is spread again by its own range.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

#include <merge_sort/detail/ordered_bits.h>
#include "number_steps.h"
#include "sample_places.h"
#include "strays.h"

// Not inlined: the tables of the counts, of the scatter and of a level's bucket ends stay
// out of the frames that hold a pass across the sorts of its buckets spread again (see
// spread_level).
#if defined(_MSC_VER) && !defined(__clang__)
#define MSORT_PASS_NOINLINE __declspec(noinline)
#else
#define MSORT_PASS_NOINLINE __attribute__((noinline))
#endif

namespace merge_sort_detail::buckets {

// The pass counts in 32-bit counters (tables of 2^12 on the stack): arrays of 2^32 values
// and more keep the merges.
using BucketCount = std::uint32_t;
inline constexpr Index MOST_IN_BUCKETS = Index{0xFFFFFFFF};

// Whether the pass takes an array: from the kernel's bucket_min on (0: never; so on NEON,
// untimed on ARM hardware).
template <typename T>
bool takes_buckets(const MergeKernel<T>& kernel, Index count)
{
    return kernel.bucket_min > 0 && count >= kernel.bucket_min && count <= MOST_IN_BUCKETS;
}

// Integer arrays that a sample shows to hold few distinct values take the pass on every
// path, from FEW_KEYS_MIN elements on: each value then fills buckets of its own, which are
// in order as they stand (one read and a copy back, where the merges would run every
// level). Random input costs the sample: FEW_KEYS_SAMPLE values, sorted. Not floating
// point, whose linear spread may put a few distinct values far apart in magnitude in one
// bucket.
inline constexpr Index FEW_KEYS_MIN = Index{1} << 16;
inline constexpr int FEW_KEYS_SAMPLE = 64;
inline constexpr int FEW_KEYS_MOST = 24;  // distinct values in the sample

// Buckets a pass: as many as leave some 128 to 256 values in each, from 2^9 for 4-byte
// types and 2^10 for 8-byte ones up to 2^12, while the array and its scratch fit the
// outer caches (AMD Zen 5, random input against the merges and vqsort: at 2^18 and 10^6 a
// bucket of 2000 values took a fifth to a third of the time more than four of 250). The
// scatter writes to every bucket at once, and more of them than the TLB and the inner
// caches hold pages and lines for cost more than their smaller sorts save: past 8 MB
// 2^10, and from GROUPED_FROM on the pass is taken in two levels (sort_spread).
template <typename T>
inline constexpr int BUCKET_BITS = sizeof(T) == 4 ? 9 : 10;
inline constexpr int MOST_BUCKET_BITS = 12;

// Arrays of GROUPED_FROM bytes and more are counted in 2^MOST_BUCKET_BITS cells, and
// neighbouring cells grouped into buckets of at most GROUP_MOST values (a cell that holds
// more, one of its own): the scatter through memory then writes to a few hundred places
// at once (some 150 at 10^7 random 4-byte values; the groups grow in number with the
// array, and from some 2^28 values every cell is a group), and each bucket, in the inner
// caches, is spread again. Cells, not buckets of
// even widths, so that values crowded in part of the range (spread normally) still leave
// buckets of even sizes. At 10^7 random values, 0.65 to 0.85 of the time of one level for
// 8-byte types and for 32-bit integers, 0.97 for float.
inline constexpr std::size_t GROUPED_FROM = std::size_t{16} << 20;
inline constexpr BucketCount GROUP_MOST = BucketCount{1} << 16;

// A bucket of SPREAD_AGAIN_MIN values or more (keys skewed or clustered, or a group of the
// two levels) is spread again where the kernel takes the pass at all: up to a megabyte,
// into 2^9 or 2^10 buckets of some 256 to 1024 bytes, larger ones as an array.
inline constexpr Index SPREAD_AGAIN_MIN = Index{1} << 15;

inline int floor_log2(std::size_t n)
{
    int log2 = 0;
    while ((n >> (log2 + 1)) > 0) {
        ++log2;
    }
    return log2;
}

// The bits of a pass's buckets over `count` values: a whole array, or a bucket `again`.
template <typename T>
int bucket_bits_for(Index count, bool again)
{
    constexpr std::size_t MB = std::size_t{1} << 20;
    const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(T);
    if (again && bytes <= MB) {
        return std::min(std::max(floor_log2(bytes) - 8, 9), 10);
    }
    if (bytes >= GROUPED_FROM) {
        return MOST_BUCKET_BITS;  // cells, grouped
    }
    if (bytes > 8 * MB) {
        return 10;
    }
    return std::min(std::max(floor_log2(static_cast<std::size_t>(count)) - 7, BUCKET_BITS<T>),
                    MOST_BUCKET_BITS);
}

template <typename T>
bool spread_again(const MergeKernel<T>& kernel, Index count)
{
    return kernel.bucket_min > 0 && count >= SPREAD_AGAIN_MIN && count <= MOST_IN_BUCKETS;
}

// A value's key: its ordered bits in ORDER (detail/ordered_bits.h), an unsigned integer of
// its width that orders as the value does (no NaN reaches here, and the kernels never see
// zeros of both signs together).
template <typename T>
using Key = msort::detail::ordered_bits_t<T>;
using msort::detail::from_ordered_bits;
using msort::detail::to_ordered_bits;

// Floating point spread linearly in the value over [first, last] (the bits, as keys, would
// crowd most values into the few buckets of the largest exponents); values before the
// range to the first bucket, after it to the last. The bucket never decreases along ORDER
// (a rounded difference and product never do), so the buckets follow each other in ORDER.
template <Order ORDER, typename T>
class LinearSpread {
public:
    static constexpr std::size_t BUCKETS = std::size_t{1} << BUCKET_BITS<T>;

    // False where the range is no finite, nonzero width.
    bool set(T first, T last, std::size_t buckets = BUCKETS)
    {
        const T width = ORDER == Order::ascending ? last - first : first - last;
        const T buckets_per_unit = static_cast<T>(buckets) / width;
        if (!(width > 0) || !std::isfinite(width) || !std::isfinite(buckets_per_unit)) {
            return false;
        }
        origin_ = first;
        scale_ = buckets_per_unit;
        last_ = static_cast<T>(buckets - 1);
        return true;
    }

    [[nodiscard]] std::uint32_t bucket_of(T value) const
    {
        const T at = (ORDER == Order::ascending ? value - origin_ : origin_ - value) * scale_;
        // Clamped without a branch (a max and a min): a value before the range, or an
        // infinity before every value, to the first bucket; after it to the last.
        const T from_first = at > T{0} ? at : T{0};
        const T clamped = from_first < last_ ? from_first : last_;
        // Through a signed integer: one instruction, where a conversion to an unsigned one
        // is a branch and two on x86-64.
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(clamped));
    }

private:
    T origin_{};
    T scale_{};
    T last_{static_cast<T>(BUCKETS - 1)};
};

template <typename K>
int bit_width(K value)
{
    int width = 0;
    for (; value != 0; value >>= 1U) {
        ++width;
    }
    return width;
}

// The shift that leaves a key's top `bits` bits over the range [low, high].
template <typename T>
unsigned shift_for(Key<T> low, Key<T> high, int bits = BUCKET_BITS<T>)
{
    const int width = bit_width(static_cast<Key<T>>(high - low));
    return width > bits ? static_cast<unsigned>(width - bits) : 0U;
}

// Whether values[0 .. count) look like few distinct values: at most FEW_KEYS_MOST in a
// sample spread over the array (sample_place).
template <Order ORDER, typename T>
bool few_keys(const T* values, Index count)
{
    if (!std::is_integral_v<T> || count < FEW_KEYS_MIN || count > MOST_IN_BUCKETS) {
        return false;
    }
    Key<T> sample[FEW_KEYS_SAMPLE];
    const Index stride = count / FEW_KEYS_SAMPLE;
    for (int i = 0; i < FEW_KEYS_SAMPLE; ++i) {
        sample[i] = to_ordered_bits<ORDER>(values[sample_place(i, stride)]);
    }
    std::sort(std::begin(sample), std::end(sample));
    return std::unique(std::begin(sample), std::end(sample)) - std::begin(sample) <= FEW_KEYS_MOST;
}

// Whether values[0 .. count) look like long runs, rising or falling (nearly sorted input,
// up then down, a sawtooth), which are merged as they stand or sorted around their strays
// first (runs.h, strays.h): half the sample or more rises or falls (ties count as either).
template <Order ORDER, typename T>
bool in_runs(const T* values, Index count)
{
    const strays::RunsLook look = strays::look_at_runs<ORDER>(values, count);
    return look.rising + look.falling >= strays::RunsLook::LOOKS / 2;
}

// Whether the pass takes values[0 .. count): from the kernel's bucket_min on, but for input
// in runs; and whatever the kernel's threshold, few distinct integers.
template <Order ORDER, typename T>
bool bucket_pass_for(const MergeKernel<T>& kernel, const T* values, Index count)
{
    return few_keys<ORDER>(values, count) ||
           (takes_buckets(kernel, count) && !in_runs<ORDER>(values, count));
}

template <Order ORDER, typename T>
void sort_in_buckets(const MergeKernel<T>& kernel, T* values, T* scratch, Index count,
                     bool into_scratch = false, bool again = false);

// Sorts values[0 .. count) by the merges, into the scratch or in place.
template <Order ORDER, typename T>
void sort_whole(const MergeKernel<T>& kernel, T* values, T* scratch, Index count, bool into_scratch)
{
    KernelSteps<ORDER, T> steps(kernel, values, scratch);
    msort::detail::sort_into(steps, 0, count, into_scratch);
}

// Whether a linear spread crowds values[0 .. count) into one bucket: a quarter or more of
// a sample spread over the array (sample_place) in one (values over many magnitudes, which it
// puts nearly all in its first buckets). Those go to the merges before the count, which
// would otherwise read them once for nothing, and their largest bucket be spread again
// and again. Values spread evenly, normally or exponentially over their range leave at
// most a few of the sample in a bucket.
inline constexpr int CROWD_SAMPLE = 128;

template <typename T, typename BucketOf>
MSORT_PASS_NOINLINE bool crowded(const T* values, Index count, const BucketOf& bucket_of)
{
    std::uint32_t sample[CROWD_SAMPLE];
    const Index stride = count / CROWD_SAMPLE;
    for (int i = 0; i < CROWD_SAMPLE; ++i) {
        sample[i] = bucket_of(values[sample_place(i, stride)]);
    }
    std::sort(std::begin(sample), std::end(sample));
    int run = 1;
    for (int i = 1; i < CROWD_SAMPLE; ++i) {
        run = sample[i] == sample[i - 1] ? run + 1 : 1;
        if (run >= CROWD_SAMPLE / 4) {
            return true;
        }
    }
    return false;
}

// Sorts the bucket scratch[first .. first + size): `back` into values[first .. first +
// size), else where it is, the values there as working space. A bucket already in order
// (one key, as where there are few distinct values) is copied back, or left.
template <Order ORDER, typename T>
void sort_bucket(const MergeKernel<T>& kernel, T* values, T* scratch, Index first, Index size,
                 bool back = true)
{
    if (size >= 2 && kernel.in_order(scratch + first, size, false) == size) {
        if (back) {
            copy_values(values + first, scratch + first, size);
        }
    } else if (spread_again(kernel, size)) {
        sort_in_buckets<ORDER>(kernel, scratch + first, values + first, size, back, true);
    } else if (size >= 2) {
        KernelSteps<ORDER, T> steps(kernel, scratch, values);
        msort::detail::sort_into(steps, first, size, back);
    } else if (size == 1 && back) {
        values[first] = scratch[first];
    }
}

// The buckets of a block of at most SPREAD_BLOCK values, block[k] the k-th value's.
// Floating point's (a difference, a product and two clamps) are worked out as the block is
// read, in a loop without a branch or a table that the compiler does in vectors: float at
// 10^6 and 10^7 0.85 to 0.9 of the time one at a time. Integers' (a difference and a
// shift) as each is asked for, where the block's stores and loads would cost more than
// they save (1.05 to 1.1).
inline constexpr Index SPREAD_BLOCK = 64;

template <typename T, typename BucketOf>
class BlockBuckets {
public:
    explicit BlockBuckets(const BucketOf& bucket_of) : bucket_of_(bucket_of) {}

    void read(const T* block, Index size)
    {
        if constexpr (std::is_floating_point_v<T>) {
            for (Index k = 0; k < size; ++k) {
                buckets_[k] = bucket_of_(block[k]);
            }
        } else {
            block_ = block;
            static_cast<void>(size);
        }
    }

    std::uint32_t operator[](Index k) const
    {
        if constexpr (std::is_floating_point_v<T>) {
            return buckets_[k];
        } else {
            return bucket_of_(block_[k]);
        }
    }

private:
    // A copy: the counts and the scatter store 32-bit integers, which the compiler would
    // otherwise take to alias the range a reference reaches, and load it again each time.
    const BucketOf bucket_of_;
    const T* block_ = nullptr;
    std::uint32_t buckets_[std::is_floating_point_v<T> ? SPREAD_BLOCK : 1] = {};
};

inline constexpr std::size_t MOST_BUCKETS = std::size_t{1} << MOST_BUCKET_BITS;

// Counts how many of values[0 .. count) fall in each of `buckets` buckets into counts,
// each value's bucket from bucket_of; returns the largest count. Counted in two tables,
// even and odd places: neighbours of the same bucket (few distinct values) then add to
// different counters, not one after the other.
template <typename T, typename BucketOf>
MSORT_PASS_NOINLINE BucketCount count_buckets(const T* values, Index count, std::size_t buckets,
                                              const BucketOf& bucket_of, BucketCount* counts)
{
    BucketCount odd_counts[MOST_BUCKETS];
    std::fill(counts, counts + buckets, BucketCount{0});
    std::fill(odd_counts, odd_counts + buckets, BucketCount{0});
    BlockBuckets<T, BucketOf> block(bucket_of);
    for (Index done = 0; done < count; done += SPREAD_BLOCK) {
        const Index size = std::min(SPREAD_BLOCK, count - done);
        block.read(values + done, size);
        Index k = 0;
        for (; k + 2 <= size; k += 2) {
            ++counts[block[k]];
            ++odd_counts[block[k + 1]];
        }
        if (k < size) {
            ++counts[block[k]];
        }
    }
    BucketCount largest = 0;
    for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
        counts[bucket] += odd_counts[bucket];
        largest = std::max(largest, counts[bucket]);
    }
    return largest;
}

// Integers whose keys span at most `keys` values from `low`: a bucket for each key, so
// that the counts are the whole result, each value written as many times as it is there
// (two reads fewer than the scatter and the buckets' look, and no scratch), into `out`.
// Its own bucket function, a key's distance from `low`: with the pass's, shifted by 0, the
// count takes a quarter longer.
template <Order ORDER, typename T>
void sort_by_counting(const T* values, T* out, Index count, Key<T> low, std::size_t keys)
{
    BucketCount counts[MOST_BUCKETS];
    count_buckets(
        values, count, keys,
        [low](T value) { return static_cast<std::uint32_t>(to_ordered_bits<ORDER>(value) - low); },
        counts);
    T* at = out;
    for (std::size_t key = 0; key < keys; ++key) {
        std::fill(at, at + counts[key],
                  from_ordered_bits<T, ORDER>(static_cast<Key<T>>(low + key)));
        at += counts[key];
    }
}

// Groups the counts of `cells` neighbouring cells into buckets of at most GROUP_MOST
// values (a cell of more, alone): each cell's bucket into group_of, the buckets' counts
// into counts[0 .. buckets), which it returns.
inline std::size_t group_cells(BucketCount* counts, std::size_t cells, std::uint16_t* group_of)
{
    std::size_t buckets = 0;
    BucketCount in_bucket = 0;
    for (std::size_t cell = 0; cell < cells; ++cell) {
        const BucketCount in_cell = counts[cell];
        if (in_bucket > 0 && in_bucket + in_cell > GROUP_MOST) {
            counts[buckets++] = in_bucket;  // buckets <= cell: a count already read
            in_bucket = 0;
        }
        group_of[cell] = static_cast<std::uint16_t>(buckets);
        in_bucket += in_cell;
    }
    counts[buckets++] = in_bucket;
    return buckets;
}

// What a level of the pass does where one bucket would hold over half the values: floating
// point spread over many magnitudes, which a linear spread puts nearly all in one, goes to
// the merges instead; integers, spread by their top bits, are spread on.
enum class Skewed { declines, spreads };
// Whether a level's buckets are groups of neighbouring cells (group_cells), or a cell each.
enum class Cells { one_a_bucket, grouped };

// Scatters values[0 .. count) into scratch[0 .. count), bucket after bucket, from the
// buckets' counts in ends[0 .. buckets), or for Cells::grouped, the cells' counts;
// leaves each bucket's end in `ends` and returns how many buckets there are.
template <typename T, typename BucketOf>
MSORT_PASS_NOINLINE std::size_t scatter(const T* values, T* scratch, Index count,
                                        std::size_t buckets, const BucketOf& bucket_of, Cells cells,
                                        BucketCount* ends)
{
    // Two levels: the counts are the cells', and the buckets their groups.
    const bool grouped = cells == Cells::grouped;
    std::uint16_t group_of[MOST_BUCKETS];
    if (grouped) {
        buckets = group_cells(ends, buckets, group_of);
    }
    // Each bucket's start, moved to its end by the scatter.
    BucketCount start = 0;
    for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
        const BucketCount size = ends[bucket];
        ends[bucket] = start;
        start += size;
    }
    BlockBuckets<T, BucketOf> block(bucket_of);
    for (Index done = 0; done < count; done += SPREAD_BLOCK) {
        const Index size = std::min(SPREAD_BLOCK, count - done);
        const T* const from = values + done;
        block.read(from, size);
        if (grouped) {
            for (Index k = 0; k < size; ++k) {
                scratch[ends[group_of[block[k]]]++] = from[k];
            }
        } else {
            for (Index k = 0; k < size; ++k) {
                scratch[ends[block[k]]++] = from[k];
            }
        }
    }
    return buckets;
}

// A bucket of a level of the pass whose sort waits until the level's others are done: one
// spread again, a level more of the pass.
struct Waiting {
    Index first;
    Index size;
};

// The buckets that wait, first to last, as a list kept in the values array: the place of
// each there, which the scatter has emptied and which nothing but its own sort writes,
// holds the next one's start and size, its first bytes copied over those of the values.
// So the table of a level's bucket ends is gone before the level below starts, and the
// stack a pass holds does not grow by a table for each level it goes down (64-bit keys
// over many powers of two go six deep).
template <typename T>
class WaitingList {
public:
    static_assert(sizeof(Waiting) <= sizeof(T) * static_cast<std::size_t>(SPREAD_AGAIN_MIN),
                  "a waiting bucket's place holds the next one's start and size");

    explicit WaitingList(T* values) : values_(values) {}

    void add(Index first, Index size)
    {
        const Waiting bucket{first, size};
        if (count_ == 0) {
            first_ = bucket;
        } else {
            std::memcpy(values_ + last_.first, &bucket, sizeof bucket);
        }
        last_ = bucket;
        ++count_;
    }

    [[nodiscard]] Waiting first() const { return first_; }
    [[nodiscard]] Index count() const { return count_; }

    // The bucket after `bucket`, read before that bucket's sort writes over its place.
    [[nodiscard]] Waiting after(const Waiting& bucket) const
    {
        Waiting next{};
        std::memcpy(&next, values_ + bucket.first, sizeof next);
        return next;
    }

private:
    T* values_;
    Waiting first_{};
    Waiting last_{};
    Index count_ = 0;
};

// A level of the pass over values[0 .. count) (see sort_spread) but for the buckets spread
// again: counted, scattered into the scratch, each other bucket sorted, back into the
// values or `into_scratch` where it is; those spread again into `waiting`. False, with
// nothing scattered, where a skewed count declines and one bucket would hold over half
// the values. Not inlined: its tables (the ends here, the counts' and the scatter's in theirs)
// are gone before a waiting bucket is spread.
template <Order ORDER, typename T, typename BucketOf>
MSORT_PASS_NOINLINE bool spread_level(const MergeKernel<T>& kernel, T* values, T* scratch,
                                      Index count, std::size_t buckets, const BucketOf& bucket_of,
                                      Skewed skewed, Cells cells, bool into_scratch,
                                      WaitingList<T>& waiting)
{
    BucketCount ends[MOST_BUCKETS];
    const BucketCount largest = count_buckets(values, count, buckets, bucket_of, ends);
    if (skewed == Skewed::declines && largest > count / 2) {
        return false;
    }
    buckets = scatter(values, scratch, count, buckets, bucket_of, cells, ends);
    Index first = 0;
    for (std::size_t bucket = 0; bucket < buckets; ++bucket) {
        const Index end = ends[bucket];
        if (spread_again(kernel, end - first)) {
            waiting.add(first, end - first);
        } else {
            sort_bucket<ORDER>(kernel, values, scratch, first, end - first, !into_scratch);
        }
        first = end;
    }
    return true;
}

// The pass over values[0 .. count) into `buckets` buckets (at most 2^MOST_BUCKET_BITS),
// each value's from bucket_of, or into groups of those (Cells::grouped): counted, then
// scattered into the scratch, then each bucket sorted back into the values, or
// `into_scratch` where it is, the buckets spread again last. Where a skewed count declines
// (Skewed::declines) and one bucket would hold over half the values, the merges sort them
// instead, after that one read.
template <Order ORDER, typename T, typename BucketOf>
void sort_spread(const MergeKernel<T>& kernel, T* values, T* scratch, Index count,
                 std::size_t buckets, const BucketOf bucket_of, Skewed skewed, Cells cells,
                 bool into_scratch)
{
    WaitingList<T> waiting(values);
    if (!spread_level<ORDER>(kernel, values, scratch, count, buckets, bucket_of, skewed, cells,
                             into_scratch, waiting)) {
        sort_whole<ORDER>(kernel, values, scratch, count, into_scratch);
        return;
    }
    Waiting bucket = waiting.first();
    for (Index k = 0; k < waiting.count(); ++k) {
        const Waiting next = k + 1 < waiting.count() ? waiting.after(bucket) : Waiting{};
        sort_bucket<ORDER>(kernel, values, scratch, bucket.first, bucket.size, !into_scratch);
        bucket = next;
    }
}

// Sorts values[0 .. count), count >= 2, in place, or `into_scratch` into scratch[0 ..
// count), the other array as working space: integers by their keys' top bits over their
// range, floating point linearly in the value. `again`: a bucket of a pass.
template <Order ORDER, typename T>
void sort_in_buckets(const MergeKernel<T>& kernel, T* values, T* scratch, Index count,
                     bool into_scratch, bool again)
{
    T first_value{};
    T last_value{};
    kernel.extremes(values, count, &first_value, &last_value);
    const Key<T> low = to_ordered_bits<ORDER>(first_value);
    const Key<T> high = to_ordered_bits<ORDER>(last_value);
    if (low == high) {
        if (into_scratch) {
            copy_values(scratch, values, count);
        }
        return;  // one value throughout
    }
    const int bits = bucket_bits_for<T>(count, again);
    const Cells cells = static_cast<std::size_t>(count) * sizeof(T) >= GROUPED_FROM
                            ? Cells::grouped
                            : Cells::one_a_bucket;
    const std::size_t buckets = std::size_t{1} << static_cast<unsigned>(bits);
    if constexpr (std::is_floating_point_v<T>) {
        LinearSpread<ORDER, T> spread;
        if (!spread.set(first_value, last_value, buckets)) {
            // No finite width to spread over (an infinity among them, or a range too wide or
            // too narrow for the scale).
            sort_whole<ORDER>(kernel, values, scratch, count, into_scratch);
            return;
        }
        const auto bucket_of = [spread](T value) { return spread.bucket_of(value); };
        if (crowded(values, count, bucket_of)) {
            sort_whole<ORDER>(kernel, values, scratch, count, into_scratch);
            return;
        }
        sort_spread<ORDER>(kernel, values, scratch, count, buckets, bucket_of, Skewed::declines,
                           cells, into_scratch);
    } else {
        if (static_cast<std::size_t>(high - low) < MOST_BUCKETS) {
            sort_by_counting<ORDER>(values, into_scratch ? scratch : values, count, low,
                                    static_cast<std::size_t>(high - low) + 1);
            return;
        }
        const unsigned shift = shift_for<T>(low, high, bits);
        sort_spread<ORDER>(
            kernel, values, scratch, count, buckets,
            [low, shift](T value) {
                return static_cast<std::uint32_t>((to_ordered_bits<ORDER>(value) - low) >> shift);
            },
            Skewed::spreads, cells, into_scratch);
    }
}

}  // namespace merge_sort_detail::buckets

// This file's own (in the header-only mode, the user's files come after it).
#undef MSORT_PASS_NOINLINE

#endif
