#ifndef MERGE_SORT_DETAIL_KEY_ENCODING_H
#define MERGE_SORT_DETAIL_KEY_ENCODING_H

// Keys made into (key, position) pairs that the uint64 kernels sort, for the key path
// (key_path.h) and the stable order as positions (stable_order.h).
//
// A merge network cannot sort records by a key and stay stable (equal keys
// with different payloads would be swapped), but it can sort (key, position) pairs: with
// the position in it every pair differs, so any correct sort of the pairs gives the stable
// order. The key is mapped to an unsigned 32-bit number in the same order (complemented
// for descending order, so that within equal keys the positions still ascend), shifted up
// 32 bits, the position put in the low 32 bits, and the pairs sorted ascending by the
// uint64 kernels; the positions of the sorted pairs then say where each element comes
// from. It is taken where comp(proj(a), proj(b)) is std::less or std::greater (typed,
// transparent or std::ranges) over a key of a number type, or of a string:
// - every integer type of up to 32 bits, and float: always;
// - 64-bit integers and double: where one pass finds that the largest key minus the
//   smallest fits in 32 bits (the offsets from the smallest are then the keys);
// - floating point keys order as the template merge orders them: zeros of both signs are
//   one key (their order stays by position); with a NaN among the keys, or with the
//   processor reading denormals as zero (where a comparison would find them equal to
//   zero and the keys' bits would not), the template merge sorts;
// - std::string and std::string_view keys: the four bytes past the prefix that all keys
//   share, equal ones then sorted by the strings (see make_string_pairs).
// With more than 2^32 elements two positions would share 32 bits: the template merge then.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>
#include "config.h"
#include "float_mode.h"
#include "float_order_steps.h"
#include "number_entries.h"
#include "ordered_bits.h"
#include "recursion.h"
#include "scratch_buffer.h"
#include "template_steps.h"
#include "traits.h"

namespace msort::detail {
inline namespace MSORT_LANGUAGE {

// How many bits a key type's order needs (32 or 64), or 0 for keys that are no number
// of ours. Enumerations are left out: their operator< may be the program's own.
template <typename K>
constexpr int key_width()
{
    if constexpr (std::is_integral_v<K>) {
        if constexpr (sizeof(K) <= 4) {
            return 32;
        } else if constexpr (sizeof(K) == 8) {
            return 64;
        }
    } else if constexpr (std::is_same_v<K, float>) {
        if constexpr (std::numeric_limits<float>::is_iec559 && sizeof(float) == 4) {
            return 32;
        }
    } else if constexpr (std::is_same_v<K, double>) {
        if constexpr (std::numeric_limits<double>::is_iec559 && sizeof(double) == 8) {
            return 64;
        }
    }
    return 0;
}

// The key that proj gives for the elements of It.
template <typename It, typename Proj>
using key_of = plain_t<std::invoke_result_t<Proj&, typename std::iterator_traits<It>::reference>>;

// Whether comp(proj(a), proj(b)) is std::less or std::greater over a number key.
template <typename It, typename Comp, typename Proj>
constexpr bool has_number_key()
{
    if constexpr (std::is_invocable_v<Proj&, typename std::iterator_traits<It>::reference>) {
        using K = key_of<It, Proj>;
        return key_width<K>() != 0 && (is_less<Comp, K>() || is_greater<Comp, K>());
    }
    return false;
}

// The key as an unsigned number in the same order under <: its ordered bits (ordered_bits.h),
// zeros of both signs given one number (+0's), so that they keep their order by position.
// Keys of 32 bits give numbers below 2^32.
template <typename K>
std::uint64_t key_bits(K key) noexcept
{
    if constexpr (std::is_floating_point_v<K>) {
        if (key == 0) {
            return to_ordered_bits(K{0});
        }
    }
    return to_ordered_bits(key);
}

// key_bits backwards, for integers.
template <typename K>
K key_from_bits(std::uint64_t bits) noexcept
{
    static_assert(std::is_integral_v<K>);
    return from_ordered_bits<K>(static_cast<ordered_bits_t<K>>(bits));
}

constexpr std::uint64_t LOW_32 = 0xFFFFFFFFU;
// Positions take the pairs' low 32 bits: longer ranges cannot use them.
constexpr Index MAX_PAIRS = Index{1} << 32U;
// Below this many elements the template merge is as fast as the pairs' extra passes.
constexpr Index KEY_PATH_MIN = 32;

// What make_pairs found: whether it made the pairs, and the key that an upper half of 0
// stands for (ascending; descending, 2^32 - 1).
struct PairsMade {
    bool made;
    std::uint64_t base;
};

// Fills pairs[0 .. count) with the (key, position) pairs of first[0 .. count), count at
// most MAX_PAIRS. Not made (pairs then unspecified) where a key is a NaN, where the
// processor reads denormals as zero and the keys are floating point, and where 64-bit
// keys span more than 32 bits. A projection that throws leaves pairs unspecified.
template <typename It, typename Comp, typename Proj>
PairsMade make_pairs(It first, Index count, std::uint64_t* pairs, Proj& proj)
{
    using K = key_of<It, Proj>;
    constexpr bool ASCENDING = is_less<Comp, K>();
    if constexpr (std::is_floating_point_v<K>) {
        if (!denormals_kept()) {
            return {false, 0};
        }
    }
    std::uint64_t base = 0;  // NOLINT(misc-const-correctness): set for 64-bit keys
    if constexpr (key_width<K>() == 64) {
        // A first pass, which writes nothing, for the smallest and the largest.
        std::uint64_t low = std::numeric_limits<std::uint64_t>::max();
        std::uint64_t high = 0;
        for (Index i = 0; i < count; ++i) {
            const K key = std::invoke(proj, indexed_t<It>{first}[i]);
            if (is_nan_value(key)) {
                return {false, 0};
            }
            const std::uint64_t bits = key_bits(key);
            low = std::min(low, bits);
            high = std::max(high, bits);
        }
        if (high - low > LOW_32) {
            return {false, 0};
        }
        base = low;
    }
    for (Index i = 0; i < count; ++i) {
        const K key = std::invoke(proj, indexed_t<It>{first}[i]);
        if constexpr (key_width<K>() == 32 && std::is_floating_point_v<K>) {
            if (is_nan_value(key)) {
                return {false, 0};
            }
        }
        const std::uint64_t offset = key_bits(key) - base;
        const std::uint64_t upper = ASCENDING ? offset : LOW_32 - offset;
        pairs[i] = (upper << 32U) | static_cast<std::uint64_t>(i);
    }
    return {true, base};
}

// The key that a sorted pair's upper half stands for, as key_bits gave it.
template <typename Comp, typename K>
std::uint64_t bits_of_pair(std::uint64_t pair, std::uint64_t base) noexcept
{
    const std::uint64_t upper = pair >> 32U;
    return base + (is_less<Comp, K>() ? upper : LOW_32 - upper);
}

// The kernels that the key path sorts on: the library's entry (detail/number_entries.h), on
// the path that the sort read as it started (made once, there, and handed down, so that
// every sort of its pairs, on every thread, takes that path). The path's functions take
// them as a parameter, so that the tests can run them on kernels that decline, as where
// there are none: any type with sort(values, scratch, count, order) will do.
class ChosenKernels {
public:
    ChosenKernels() : path_(merge_sort_detail::chosen_vector_path()) {}
    explicit ChosenKernels(VectorPath path) : path_(path) {}

    template <typename T>
    bool sort(T* values, T* scratch, Index count, Order order) const
    {
        return sort_numbers(path_, values, scratch, count, order);
    }

    // Whether the path sorts the pairs (uint64, ascending).
    [[nodiscard]] bool sorts_pairs() const
    {
        return path_sorts<Order::ascending, std::uint64_t>(path_);
    }

    [[nodiscard]] VectorPath path() const { return path_; }

private:
    VectorPath path_;
};

// Whether the kernels sort the uint64 pairs: the path's answer for the chosen kernels;
// others are asked by a sort of two, once.
template <typename Kernels>
bool pairs_have_kernel(const Kernels& kernels)
{
    if constexpr (std::is_same_v<Kernels, ChosenKernels>) {
        return kernels.sorts_pairs();
    } else {
        static const bool available = [&] {
            std::uint64_t probe[2] = {2, 1};
            std::uint64_t probe_scratch[2] = {};
            return kernels.sort(probe, probe_scratch, 2, Order::ascending) && probe[0] == 1;
        }();
        return available;
    }
}

// Sorts pairs[0 .. count) ascending on the kernels, pairs[count .. 2 * count) lent. Long
// arrays are first spread by the top bits of their keys (offset from the smallest key)
// into buckets of about BUCKET_SIZE pairs, one pass of a counting sort into the lent half:
// many short sorts cost the kernels fewer merge levels than one long one. Each bucket is
// sorted there, the same span of the first half lent, and copied back while in cache.
// The pairs all differ, so no order among equal ones is to be kept. Allocates nothing.
template <typename Kernels>
bool sort_pairs(const Kernels& kernels, std::uint64_t* pairs, Index count)
{
    constexpr int MAX_BUCKET_BITS = 11;
    constexpr Index BUCKET_SIZE = 1024;
    std::uint64_t* const spread = pairs + count;
    int bits = 0;
    for (Index buckets = count / BUCKET_SIZE; buckets > 0; buckets >>= 1) {
        ++bits;
    }
    if (bits < 3 || count > Index{0xFFFFFFFF}) {
        // Too few for buckets, or 2^32 pairs, whose last end the 32-bit table below cannot hold.
        return kernels.sort(pairs, spread, count, Order::ascending);
    }
    bits = std::min(bits, MAX_BUCKET_BITS);
    std::uint64_t low = LOW_32;
    std::uint64_t high = 0;
    for (Index i = 0; i < count; ++i) {
        low = std::min(low, pairs[i] >> 32U);
        high = std::max(high, pairs[i] >> 32U);
    }
    int width = 0;
    for (std::uint64_t span = high - low; span > 0; span >>= 1U) {
        ++width;
    }
    const int shift = std::max(width - bits, 0);
    const auto bucket_of = [low, shift](std::uint64_t pair) {
        return static_cast<std::size_t>(((pair >> 32U) - low) >> static_cast<unsigned>(shift));
    };
    // One table, held across the buckets' sorts (8 KB of stack): ends[b] counts bucket b's
    // pairs, then holds where it starts, which the scatter moves to where it ends.
    std::array<std::uint32_t, std::size_t{1} << MAX_BUCKET_BITS> ends{};
    for (Index i = 0; i < count; ++i) {
        ++ends[bucket_of(pairs[i])];
    }
    const std::size_t buckets = std::size_t{1} << static_cast<unsigned>(bits);
    if (std::find(ends.begin(), ends.begin() + buckets, static_cast<std::uint32_t>(count)) !=
        ends.begin() + buckets) {
        // All in one bucket.
        return kernels.sort(pairs, spread, count, Order::ascending);
    }
    std::uint32_t start = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        const std::uint32_t size = ends[b];
        ends[b] = start;
        start += size;
    }
    for (Index i = 0; i < count; ++i) {
        spread[ends[bucket_of(pairs[i])]++] = pairs[i];
    }
    Index first = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        const Index length = Index{ends[b]} - first;
        if (!kernels.sort(spread + first, pairs + first, length, Order::ascending)) {
            return false;
        }
        std::copy(spread + first, spread + first + length, pairs + first);
        first = ends[b];
    }
    return true;
}

// 8-byte words, not initialized (the pairs overwrite them): std::make_unique would zero
// them first, a pass over all of it. Empty where the memory is not there.
inline std::unique_ptr<std::uint64_t[]> words_or_none(std::size_t count)
{
    // NOLINTNEXTLINE(modernize-make-unique): see above
    return std::unique_ptr<std::uint64_t[]>(new (std::nothrow) std::uint64_t[count]);
}

// Sorts [first, first + count) of T by `less` with the template merge, in a scratch it
// allocates.
template <typename T, typename Less>
void merge_sort_entries(T* first, Index count, Less less)
{
    if (count < 2) {
        return;
    }
    const ScratchBuffer<T> scratch(count, first);
    if (scratch.empty()) {
        throw std::bad_alloc();
    }
    identity none;
    TemplateSteps<T*, T*, Less, identity> steps(first, scratch.data(), less, none);
    sort_into(steps, 0, count, false);
}

// Where the key path sorts the arrays it makes (pairs, or entries for the template merge):
// here, on the caller's thread; the policy forms (parallel_sort.h) sort them on threads,
// with the same result.
struct OnCallersThread {
    template <typename Kernels>
    bool pairs(const Kernels& kernels, std::uint64_t* pairs, Index count) const
    {
        return sort_pairs(kernels, pairs, count);
    }
    template <typename T, typename Less>
    void entries(T* first, Index count, Less less) const
    {
        merge_sort_entries(first, count, std::move(less));
    }
};

// ---- String keys --------------------------------------------------------------------

// std::string and std::string_view keys under std::less or std::greater go as pairs too:
// the key is the four bytes that follow the prefix all the keys share, in big-endian order
// (a string's end reading as zero bytes), so that a smaller key means a smaller string;
// pairs of equal keys are then sorted among themselves by the strings, with the template
// merge (they are in position order, so it keeps equal strings in their order).
template <typename K>
constexpr bool is_string_key()
{
    return std::is_same_v<K, std::string> || std::is_same_v<K, std::string_view>;
}

template <typename It, typename Comp, typename Proj>
constexpr bool has_string_key()
{
    if constexpr (std::is_invocable_v<Proj&, typename std::iterator_traits<It>::reference>) {
        using K = key_of<It, Proj>;
        return is_string_key<K>() && (is_less<Comp, K>() || is_greater<Comp, K>());
    }
    return false;
}

// Fills pairs[0 .. count) with the string keys' (four bytes, position) pairs, count >= 1.
// GCC 13 and later take the references below, bound to what the projection returns for an
// element reached through a temporary adapter, for dangling; they refer into the range, or
// to a temporary the reference keeps alive.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 13
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-reference"
#endif
template <typename It, typename Comp, typename Proj>
void make_string_pairs(It first, Index count, std::uint64_t* pairs, Proj& proj)
{
    using K = key_of<It, Proj>;
    const K first_key =
        std::invoke(proj, indexed_t<It>{first}[0]);  // a copy: proj may give a temporary
    const std::string_view shared_by_all = first_key;
    std::size_t shared = shared_by_all.size();
    for (Index i = 1; i < count && shared > 0; ++i) {
        const auto& held =
            std::invoke(proj, indexed_t<It>{first}[i]);  // a temporary lives on with it
        const std::string_view key = held;
        const std::size_t length = std::min(shared, key.size());
        shared = static_cast<std::size_t>(
            std::mismatch(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(length),
                          shared_by_all.begin())
                .first -
            key.begin());
    }
    for (Index i = 0; i < count; ++i) {
        const auto& held = std::invoke(proj, indexed_t<It>{first}[i]);
        const std::string_view key = held;
        std::uint64_t upper = 0;
        for (std::size_t at = shared; at < shared + 4; ++at) {
            upper = (upper << 8U) | (at < key.size() ? static_cast<unsigned char>(key[at]) : 0U);
        }
        if constexpr (!is_less<Comp, K>()) {
            upper = LOW_32 - upper;
        }
        pairs[i] = (upper << 32U) | static_cast<std::uint64_t>(i);
    }
}
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 13
#pragma GCC diagnostic pop
#endif

// comp(proj(first[a]), proj(first[b])) for pairs a and b, by their positions.
template <typename It, typename Comp, typename Proj>
class PairKeyBefore {
    using Reference = typename std::iterator_traits<It>::reference;

public:
    PairKeyBefore(It first, Comp& comp, Proj& proj)
        : first_(indexed_t<It>(first)), comp_(comp), proj_(proj)
    {
    }

    bool operator()(std::uint64_t a, std::uint64_t b) const
        noexcept(nothrow_comparison<Comp, Proj, Reference, Reference>())
    {
        return static_cast<bool>(std::invoke(comp_, std::invoke(proj_, first_[position(a)]),
                                             std::invoke(proj_, first_[position(b)])));
    }

private:
    static Index position(std::uint64_t pair) { return static_cast<Index>(pair & LOW_32); }

    indexed_t<It> first_;
    Comp& comp_;
    Proj& proj_;
};

// Sorts each run of sorted pairs with equal keys by the strings, pairs[count .. 2 * count)
// lent. False, having changed nothing, where a quarter of them or more share one key (long
// shared stretches beyond the four bytes): sorting those through positions would cost more
// than the template merge of the elements.
// pairs is written, through the steps (clang-tidy does not follow it there).
template <typename It, typename Comp, typename Proj>
// NOLINTNEXTLINE(readability-non-const-parameter)
bool finish_string_pairs(It first, Index count, std::uint64_t* pairs, Comp& comp, Proj& proj)
{
    Index longest = 0;
    for (Index i = 0; i < count;) {
        Index j = i + 1;
        while (j < count && (pairs[j] >> 32U) == (pairs[i] >> 32U)) {
            ++j;
        }
        longest = std::max(longest, j - i);
        i = j;
    }
    if (longest > 1 && longest >= count / 4) {
        return false;
    }
    PairKeyBefore<It, Comp, Proj> before(first, comp, proj);
    identity none;
    for (Index i = 0; i < count;) {
        Index j = i + 1;
        while (j < count && (pairs[j] >> 32U) == (pairs[i] >> 32U)) {
            ++j;
        }
        if (j - i >= 2) {
            TemplateSteps<std::uint64_t*, std::uint64_t*, PairKeyBefore<It, Comp, Proj>, identity>
                steps(pairs + i, pairs + count + i, before, none);
            sort_into(steps, 0, j - i, false);
        }
        i = j;
    }
    return true;
}

// The pairs of first[0 .. count), sorted, in pairs[0 .. count) (pairs[count .. 2 * count)
// lent), for number and string keys alike; count <= MAX_PAIRS. Not made where make_pairs
// declines, where the kernels decline, and for strings sharing their keys too much.
template <typename Kernels, typename Run = OnCallersThread, typename It, typename Comp,
          typename Proj>
PairsMade make_sorted_pairs(const Kernels& kernels, It first, Index count, std::uint64_t* pairs,
                            Comp& comp, Proj& proj, const Run& run = {})
{
    if constexpr (has_string_key<It, Comp, Proj>()) {
        make_string_pairs<It, Comp>(first, count, pairs, proj);
        return {run.pairs(kernels, pairs, count) &&
                    finish_string_pairs(first, count, pairs, comp, proj),
                0};
    } else {
        static_cast<void>(comp);
        const PairsMade made = make_pairs<It, Comp>(first, count, pairs, proj);
        return {made.made && run.pairs(kernels, pairs, count), made.base};
    }
}

}  // namespace MSORT_LANGUAGE
}  // namespace msort::detail

#endif
