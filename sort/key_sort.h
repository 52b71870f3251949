#ifndef MERGE_SORT_KEY_SORT_H
#define MERGE_SORT_KEY_SORT_H

// Sorting by number keys on the merge kernels, and the two sorts built on it. Included by
// stable_sort.h, at its end:
//
//   msort::stable_argsort(first, last, out_first, comp = {}, proj = {})       -> out_first + n
//   msort::stable_argsort(range, out_range, comp = {}, proj = {})             C++20
//   msort::stable_sort_by_key(keys_first, keys_last, values_first, comp = {}, proj = {})
//   msort::stable_sort_by_key(keys_range, values_range, comp = {}, proj = {})  C++20
//   each with an execution policy first, from <merge_sort/parallel_sort.h>
//
// stable_sort_by_key returns msort::sort_by_key_result{keys_end, values_end}.
//
// The key path. A merge network cannot sort records by a key and stay stable (equal keys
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
//
// Elements are moved into place only once every key has been computed, so a projection
// that throws leaves the range as it was. msort::stable_sort takes the key path only for
// elements whose moves cannot throw.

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
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "float_mode.h"

// Included by stable_sort.h, after everything this header builds on.
#ifndef MERGE_SORT_STABLE_SORT_H
#error "include <merge_sort/stable_sort.h>, which includes this header"
#endif

namespace msort {
namespace detail {
inline namespace MSORT_LANGUAGE {

template <typename T>
using plain_t = std::remove_cv_t<std::remove_reference_t<T>>;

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

// The key as an unsigned number in the same order under <: integers offset so that the
// smallest is 0 (or their sign bit flipped); floating point by its bits, negatives
// complemented (a larger magnitude is smaller) and positives with the sign bit set above
// them. Zeros of both signs give one number. Keys of 32 bits give numbers below 2^32.
template <typename K>
std::uint64_t ordered_bits(K key) noexcept
{
    if constexpr (std::is_integral_v<K>) {
        if constexpr (sizeof(K) <= 4) {
            return static_cast<std::uint64_t>(static_cast<std::int64_t>(key) -
                                              std::int64_t{std::numeric_limits<K>::min()});
        } else if constexpr (std::is_signed_v<K>) {
            return static_cast<std::uint64_t>(key) ^ (std::uint64_t{1} << 63U);
        } else {
            return static_cast<std::uint64_t>(key);
        }
    } else {
        using Bits = std::conditional_t<sizeof(K) == 4, std::uint32_t, std::uint64_t>;
        constexpr Bits SIGN = Bits{1} << ((sizeof(K) * 8) - 1);
        Bits bits = 0;
        if (key != 0) {  // -0 stays +0's all-zero bits
            std::memcpy(&bits, &key, sizeof key);
        }
        return (bits & SIGN) != 0 ? static_cast<Bits>(~bits) : static_cast<Bits>(bits | SIGN);
    }
}

// ordered_bits backwards, for integers.
template <typename K>
K key_from_bits(std::uint64_t bits) noexcept
{
    static_assert(std::is_integral_v<K>);
    if constexpr (sizeof(K) <= 4) {
        return static_cast<K>(static_cast<std::int64_t>(bits) +
                              std::int64_t{std::numeric_limits<K>::min()});
    } else if constexpr (std::is_signed_v<K>) {
        return static_cast<K>(bits ^ (std::uint64_t{1} << 63U));
    } else {
        return static_cast<K>(bits);
    }
}

template <typename K>
bool is_nan_key(K key) noexcept
{
    if constexpr (std::is_floating_point_v<K>) {
        return key != key;  // NOLINT(misc-redundant-expression): true for NaNs alone
    } else {
        return false;
    }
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
            if (is_nan_key(key)) {
                return {false, 0};
            }
            const std::uint64_t bits = ordered_bits(key);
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
            if (is_nan_key(key)) {
                return {false, 0};
            }
        }
        const std::uint64_t offset = ordered_bits(key) - base;
        const std::uint64_t upper = ASCENDING ? offset : LOW_32 - offset;
        pairs[i] = (upper << 32U) | static_cast<std::uint64_t>(i);
    }
    return {true, base};
}

// The key that a sorted pair's upper half stands for, as ordered_bits gave it.
template <typename Comp, typename K>
std::uint64_t bits_of_pair(std::uint64_t pair, std::uint64_t base) noexcept
{
    const std::uint64_t upper = pair >> 32U;
    return base + (is_less<Comp, K>() ? upper : LOW_32 - upper);
}

// The kernels that the key path sorts on: the library's entry (sort_numbers.h), on the
// path it chose for this processor. The path's functions take them as a parameter, so
// that the tests can run them on kernels that decline, as where there are none.
struct ChosenKernels {
    template <typename T>
    static bool sort(T* values, T* scratch, Index count, Order order)
    {
        return sort_numbers(values, scratch, count, order);
    }
};

// Whether the uint64 kernels sort on this processor (a sort of two tells, once).
template <typename Kernels>
bool pairs_have_kernel()
{
    static const bool available = [] {
        std::uint64_t probe[2] = {2, 1};
        std::uint64_t probe_scratch[2] = {};
        return Kernels::sort(probe, probe_scratch, 2, Order::ascending) && probe[0] == 1;
    }();
    return available;
}

// Sorts pairs[0 .. count) ascending on the kernels, pairs[count .. 2 * count) lent. Long
// arrays are first spread by the top bits of their keys (offset from the smallest key)
// into buckets of about BUCKET_SIZE pairs, one pass of a counting sort into the lent half:
// many short sorts cost the kernels fewer merge levels than one long one. Each bucket is
// sorted there, the same span of the first half lent, and copied back while in cache.
// The pairs all differ, so no order among equal ones is to be kept. Allocates nothing.
template <typename Kernels>
bool sort_pairs(std::uint64_t* pairs, Index count)
{
    constexpr int MAX_BUCKET_BITS = 11;
    constexpr Index BUCKET_SIZE = 1024;
    std::uint64_t* const spread = pairs + count;
    int bits = 0;
    for (Index buckets = count / BUCKET_SIZE; buckets > 0; buckets >>= 1) {
        ++bits;
    }
    if (bits < 3) {
        return Kernels::sort(pairs, spread, count, Order::ascending);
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
    // starts[b + 1] counts bucket b's pairs, then starts[b] is where it begins.
    std::array<Index, (std::size_t{1} << MAX_BUCKET_BITS) + 1> starts{};
    for (Index i = 0; i < count; ++i) {
        ++starts[bucket_of(pairs[i]) + 1];
    }
    const std::size_t buckets = std::size_t{1} << static_cast<unsigned>(bits);
    if (std::find(starts.begin() + 1, starts.begin() + 1 + buckets, count) !=
        starts.begin() + 1 + buckets) {
        // All in one bucket.
        return Kernels::sort(pairs, spread, count, Order::ascending);
    }
    for (std::size_t b = 1; b <= buckets; ++b) {
        starts[b] += starts[b - 1];
    }
    // NOLINTNEXTLINE(misc-const-correctness): its elements are incremented below
    std::array<Index, (std::size_t{1} << MAX_BUCKET_BITS) + 1> next = starts;
    for (Index i = 0; i < count; ++i) {
        spread[next[bucket_of(pairs[i])]++] = pairs[i];
    }
    for (std::size_t b = 0; b < buckets; ++b) {
        const Index first = starts[b];
        const Index length = starts[b + 1] - first;
        if (!Kernels::sort(spread + first, pairs + first, length, Order::ascending)) {
            return false;
        }
        std::copy(spread + first, spread + first + length, pairs + first);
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
    std::vector<T> scratch(static_cast<std::size_t>(count));
    identity none;
    TemplateSteps<T*, T*, Less, identity> steps(first, scratch.data(), less, none);
    sort_into(steps, 0, count, false);
}

// Where the key path sorts the arrays it makes (pairs, or entries for the template merge):
// here, on the caller's thread; the policy forms (parallel_sort.h) sort them on threads,
// with the same result.
struct OnCallersThread {
    template <typename Kernels>
    bool pairs(std::uint64_t* pairs, Index count) const
    {
        return sort_pairs<Kernels>(pairs, count);
    }
    template <typename T, typename Less>
    void entries(T* first, Index count, Less less) const
    {
        merge_sort_entries(first, count, less);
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
PairsMade make_sorted_pairs(It first, Index count, std::uint64_t* pairs, Comp& comp, Proj& proj,
                            const Run& run = {})
{
    if constexpr (has_string_key<It, Comp, Proj>()) {
        make_string_pairs<It, Comp>(first, count, pairs, proj);
        return {run.template pairs<Kernels>(pairs, count) &&
                    finish_string_pairs(first, count, pairs, comp, proj),
                0};
    } else {
        static_cast<void>(comp);
        const PairsMade made = make_pairs<It, Comp>(first, count, pairs, proj);
        return {made.made && run.template pairs<Kernels>(pairs, count), made.base};
    }
}

// ---- The key path of msort::stable_sort ------------------------------------------------

// Floating point arrays with zeros of both signs, which the kernels decline (a network
// would not keep the zeros' order). Equal keys keep their order, so the sorted array's
// zeros are exactly the input's, in their order: they are set aside, the rest is sorted on
// the kernels, and they go back in as one block where zero belongs. Declined, with nothing
// touched, with NaNs and where denormals are read as zero.
template <typename Kernels, typename T, typename Comp>
bool sort_numbers_around_zeros(T* values, T* scratch, Index count, Comp& comp)
{
    constexpr bool ASCENDING = is_less<Comp, T>();
    if (!denormals_kept()) {
        return false;
    }
    Index zeros = 0;
    for (Index i = 0; i < count; ++i) {
        if (is_nan_key(values[i])) {
            return false;
        }
        zeros += static_cast<Index>(values[i] == 0);
    }
    if (zeros == count) {
        return true;  // all equal: the stable order is the input's
    }
    if (zeros == 0) {
        return false;  // declined for another reason than zeros
    }
    // The others to the front and the zeros to scratch, each in order, without a branch.
    Index kept = 0;
    Index set_aside = 0;
    for (Index i = 0; i < count; ++i) {
        const T value = values[i];
        const bool zero = value == 0;
        scratch[set_aside] = value;
        values[kept] = value;
        set_aside += static_cast<Index>(zero);
        kept += static_cast<Index>(!zero);
    }
    std::copy(scratch, scratch + zeros, values + kept);
    if (!Kernels::sort(values, scratch, kept, ASCENDING ? Order::ascending : Order::descending)) {
        // Without a kernel: the others alone by the template merge, no zero among them.
        if (kept >= 2) {
            identity none;
            TemplateSteps<T*, T*, Comp, identity> steps(values, scratch, comp, none);
            sort_into(steps, 0, kept, false);
        }
    }
    // Zero goes after the negatives (ascending) or the positives (descending).
    const T* const split = std::partition_point(
        values, values + kept, [](T value) { return ASCENDING ? value < 0 : value > 0; });
    const Index at = split - values;
    std::copy(values + kept, values + count, scratch);
    std::copy_backward(values + at, values + kept, values + count);
    std::copy(scratch, scratch + zeros, values + at);
    return true;
}

// Whether a lent scratch holds the key path: the pairs and the kernel's room for them,
// 16 bytes an element, in the scratch's own bytes. So the elements are plain copies (is_plain_copy)
// (their bytes may be reused and written back), of 16 bytes or more, both arrays contiguous.
template <typename It, typename ScratchIt, typename Comp, typename Proj>
constexpr bool scratch_holds_pairs()
{
    using T = value_of<It>;
    return has_number_key<It, Comp, Proj>() && is_plain_copy<T>() &&
           sizeof(T) >= 2 * sizeof(std::uint64_t) && is_contiguous<It>() &&
           is_contiguous<ScratchIt>() && std::is_same_v<value_of<ScratchIt>, T>;
}

// The key path in a lent scratch of n elements of S >= 16 bytes. The pairs are made and
// sorted in its first 16n bytes; their positions are then copied, as 4 bytes each, to its
// last 4n bytes (beyond the pairs, as S >= 12). The elements are gathered into the scratch
// in their order, scratch[i] = values[position i], going up: scratch[i] never reaches a
// position not yet read (position j lies at n*S - 4n + 4j, at or past (i + 1) * S for every
// j > i, as S >= 4), and position i is read before scratch[i] is written. Then the scratch
// is copied back.
template <typename Kernels, typename It, typename ScratchIt, typename Comp, typename Proj>
bool sort_records_in_scratch(It first, Index count, ScratchIt scratch_first, Proj& proj)
{
    using T = value_of<It>;
    constexpr std::size_t SIZE = sizeof(T);
    T* const values = std::addressof(*first);
    T* const scratch = std::addressof(*scratch_first);
    auto* const bytes = reinterpret_cast<unsigned char*>(scratch);
    if (count < KEY_PATH_MIN || count > MAX_PAIRS ||
        reinterpret_cast<std::uintptr_t>(scratch) % alignof(std::uint64_t) != 0 ||
        !pairs_have_kernel<Kernels>()) {
        return false;
    }
    const auto n = static_cast<std::size_t>(count);
    // The scratch's bytes become elements again (copies of the values) wherever the path
    // ends early, so that it holds valid elements as promised.
    // (Through void*: std::pair's bytes are copied as its members' are, is_plain_copy.)
    const auto refill = [&] {
        std::memcpy(static_cast<void*>(scratch), static_cast<const void*>(values), n * SIZE);
    };
    auto* const pairs = reinterpret_cast<std::uint64_t*>(bytes);
    try {
        if (!make_pairs<It, Comp>(first, count, pairs, proj).made) {
            refill();
            return false;
        }
    } catch (...) {
        refill();
        throw;
    }
    if (!sort_pairs<Kernels>(pairs, count)) {
        refill();
        return false;
    }
    unsigned char* const positions = bytes + (n * (SIZE - 4));
    for (std::size_t i = 0; i < n; ++i) {
        const auto position = static_cast<std::uint32_t>(pairs[i] & LOW_32);
        std::memcpy(positions + (4 * i), &position, 4);
    }
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t position = 0;
        std::memcpy(&position, positions + (4 * i), 4);
        std::memcpy(bytes + (i * SIZE), static_cast<const void*>(values + position), SIZE);
    }
    std::memcpy(static_cast<void*>(values), static_cast<const void*>(scratch), n * SIZE);
    return true;
}

// The hook of sort_with_scratch: floating point arrays with zeros of both signs, and
// records by a number key where the lent scratch holds the pairs. False, with the range
// as it was, where the template merge is to sort.
template <typename Kernels, typename It, typename ScratchIt, typename Comp, typename Proj>
bool sort_by_number_keys_on(It first, Index count, ScratchIt scratch, Comp& comp, Proj& proj)
{
    using T = value_of<It>;
    if constexpr (takes_kernel<It, ScratchIt, Comp, Proj>()) {
        // The kernels have declined the array.
        if constexpr (std::is_floating_point_v<T>) {
            return sort_numbers_around_zeros<Kernels>(std::addressof(*first),
                                                      std::addressof(*scratch), count, comp);
        }
    } else if constexpr (scratch_holds_pairs<It, ScratchIt, Comp, Proj>()) {
        return sort_records_in_scratch<Kernels, It, ScratchIt, Comp>(first, count, scratch, proj);
    }
    static_cast<void>(first);
    static_cast<void>(count);
    static_cast<void>(scratch);
    static_cast<void>(comp);
    static_cast<void>(proj);
    return false;
}

// Declared in stable_sort.h.
template <typename It, typename ScratchIt, typename Comp, typename Proj>
bool sort_by_number_keys(It first, Index count, ScratchIt scratch, Comp& comp, Proj& proj)
{
    return sort_by_number_keys_on<ChosenKernels>(first, count, scratch, comp, proj);
}

// Whether the allocating forms take the key path with pairs of their own: elements by a
// number key (the plain numbers that the kernels take, or that are counted, aside), moves
// that cannot throw.
template <typename It, typename Comp, typename Proj>
constexpr bool allocates_pairs()
{
    using T = value_of<It>;
    using Scratch = typename std::vector<T>::iterator;
    return (has_number_key<It, Comp, Proj>() || has_string_key<It, Comp, Proj>()) &&
           !takes_kernel<It, Scratch, Comp, Proj>() &&
           !takes_widened_kernel<It, It, Comp, Proj>() && std::is_nothrow_move_assignable_v<T> &&
           std::is_nothrow_move_constructible_v<T>;
}

// The key path with memory of its own. Trivially copyable elements: one block of
// max(16, S + 4) bytes an element, the pairs sorted in it, their positions then packed into
// its first 4n bytes (each 4 bytes written where pairs already read lay), the elements
// gathered behind them and copied back. Others: the pairs, and a vector the elements are
// moved into in their order and then moved back from. False, with nothing touched, where
// the memory is not there or the keys do not allow the path.
template <typename Kernels, typename It, typename Comp, typename Proj>
bool sort_with_own_pairs(It first, Index count, Comp& comp, Proj& proj)
{
    using T = value_of<It>;
    constexpr std::size_t SIZE = sizeof(T);
    if (count > MAX_PAIRS || !pairs_have_kernel<Kernels>()) {
        return false;
    }
    const auto n = static_cast<std::size_t>(count);
    // Copied as bytes: elements that copy as bytes that are objects in memory (not the
    // proxies of std::vector<bool>).
    if constexpr (is_plain_copy<T>() &&
                  std::is_same_v<typename std::iterator_traits<It>::reference, T&>) {
        const std::size_t words = std::max(2 * n, ((n * (SIZE + 4)) + 7) / 8);
        const auto block = words_or_none(words);
        std::uint64_t* const pairs = block.get();
        if (pairs == nullptr || !make_sorted_pairs<Kernels>(first, count, pairs, comp, proj).made) {
            return false;
        }
        auto* const bytes = reinterpret_cast<unsigned char*>(pairs);
        for (std::size_t i = 0; i < n; ++i) {
            const auto position = static_cast<std::uint32_t>(pairs[i] & LOW_32);
            std::memcpy(bytes + (4 * i), &position, 4);
        }
        unsigned char* const gathered = bytes + (4 * n);
        for (std::size_t i = 0; i < n; ++i) {
            std::uint32_t position = 0;
            std::memcpy(&position, bytes + (4 * i), 4);
            std::memcpy(gathered + (i * SIZE),
                        static_cast<const void*>(
                            std::addressof(indexed_t<It>{first}[static_cast<Index>(position)])),
                        SIZE);
        }
        if constexpr (is_contiguous<It>()) {
            std::memcpy(static_cast<void*>(std::addressof(*first)), gathered, n * SIZE);
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                std::memcpy(
                    static_cast<void*>(std::addressof(indexed_t<It>{first}[static_cast<Index>(i)])),
                    gathered + (i * SIZE), SIZE);
            }
        }
    } else {
        const auto block = words_or_none(2 * n);
        std::uint64_t* const pairs = block.get();
        if (pairs == nullptr || !make_sorted_pairs<Kernels>(first, count, pairs, comp, proj).made) {
            return false;
        }
        std::vector<T> moved;
        try {
            moved.reserve(n);
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            moved.emplace_back(
                std::move(indexed_t<It>{first}[static_cast<Index>(pairs[i] & LOW_32)]));
        }
        std::move(moved.begin(), moved.end(), first);
    }
    return true;
}

// The allocating forms of msort::stable_sort: the key path where it applies (and its
// memory can be had), else sort_in_own_scratch: a scratch of last - first elements, or
// in place where that cannot be had.
template <typename Kernels, typename It, typename Comp, typename Proj>
void sort_allocating_on(It first, Index count, Comp& comp, Proj& proj)
{
    if constexpr (allocates_pairs<It, Comp, Proj>()) {
        if (count >= KEY_PATH_MIN && sort_with_own_pairs<Kernels>(first, count, comp, proj)) {
            return;
        }
    }
    sort_in_own_scratch(first, count, comp, proj);
}

// Declared in stable_sort.h.
template <typename It, typename Comp, typename Proj>
void sort_allocating(It first, Index count, Comp& comp, Proj& proj)
{
    sort_allocating_on<ChosenKernels>(first, count, comp, proj);
}

// ---- The stable order as positions: argsort and sort-by-key ---------------------------

// The orders that stable_order hands on: position(i) is where the i-th element of the
// sorted range comes from.
class PairOrder {
public:
    PairOrder(const std::uint64_t* pairs, std::uint64_t base) : pairs_(pairs), base_(base) {}
    [[nodiscard]] Index position(Index i) const { return static_cast<Index>(pairs_[i] & LOW_32); }
    [[nodiscard]] std::uint64_t pair(Index i) const { return pairs_[i]; }
    [[nodiscard]] std::uint64_t base() const { return base_; }

private:
    const std::uint64_t* pairs_;
    std::uint64_t base_;
};
class IndexOrder {
public:
    explicit IndexOrder(const Index* indices) : indices_(indices) {}
    [[nodiscard]] Index position(Index i) const { return indices_[i]; }

private:
    const Index* indices_;
};

// A key too wide for the pairs beside its position, for a template merge without
// indirection: the merges compare keys in the entries they move.
struct KeyEntry {
    std::uint64_t key;
    Index position;
};
struct KeyEntryBefore {
    bool operator()(const KeyEntry& a, const KeyEntry& b) const noexcept { return a.key < b.key; }
};

// comp(proj(first[a]), proj(first[b])), for a sort of positions.
template <typename It, typename Comp, typename Proj>
class PositionBefore {
    using Reference = typename std::iterator_traits<It>::reference;

public:
    PositionBefore(It first, Comp& comp, Proj& proj)
        : first_(indexed_t<It>(first)), comp_(comp), proj_(proj)
    {
    }

    bool operator()(Index a, Index b) const
        noexcept(nothrow_comparison<Comp, Proj, Reference, Reference>())
    {
        return static_cast<bool>(
            std::invoke(comp_, std::invoke(proj_, first_[a]), std::invoke(proj_, first_[b])));
    }

private:
    indexed_t<It> first_;
    Comp& comp_;
    Proj& proj_;
};

// Finds the stable order of first[0 .. count) by comp(proj(a), proj(b)), count >= 1, and
// calls with_order(order) with it. Number keys: the pairs on the kernels; where those do
// not apply but the key maps to an unsigned number in its order (64-bit keys over a wide
// range, a processor without the kernels), (key, position) entries by the template merge;
// else positions by the template merge, comparing through the range. Reads the range only.
template <typename Kernels, typename Run, typename It, typename Comp, typename Proj,
          typename WithOrder>
void stable_order(It first, Index count, Comp& comp, Proj& proj, const Run& run,
                  WithOrder&& with_order)
{
    if constexpr (has_number_key<It, Comp, Proj>() || has_string_key<It, Comp, Proj>()) {
        if (count <= MAX_PAIRS && pairs_have_kernel<Kernels>()) {
            const auto block = words_or_none(2 * static_cast<std::size_t>(count));
            std::uint64_t* const pairs = block.get();
            if (pairs != nullptr) {
                const PairsMade made =
                    make_sorted_pairs<Kernels>(first, count, pairs, comp, proj, run);
                if (made.made) {
                    with_order(PairOrder{pairs, made.base});
                    return;
                }
            }
        }
    }
    if constexpr (has_number_key<It, Comp, Proj>()) {
        using K = key_of<It, Proj>;
        bool exact = true;
        if constexpr (std::is_floating_point_v<K>) {
            exact = denormals_kept();
        }
        std::vector<KeyEntry> entries;
        if (exact) {
            entries.reserve(static_cast<std::size_t>(count));
            for (Index i = 0; i < count && exact; ++i) {
                const K key = std::invoke(proj, indexed_t<It>{first}[i]);
                exact = !is_nan_key(key);
                const std::uint64_t bits = ordered_bits(key);
                entries.push_back({is_less<Comp, K>() ? bits : ~bits, i});
            }
        }
        if (exact) {
            run.entries(entries.data(), count, KeyEntryBefore{});
            std::vector<Index> positions(entries.size());
            for (std::size_t i = 0; i < entries.size(); ++i) {
                positions[i] = entries[i].position;
            }
            entries = {};
            with_order(IndexOrder{positions.data()});
            return;
        }
    }
    std::vector<Index> positions(static_cast<std::size_t>(count));
    for (Index i = 0; i < count; ++i) {
        positions[static_cast<std::size_t>(i)] = i;
    }
    run.entries(positions.data(), count, PositionBefore<It, Comp, Proj>(first, comp, proj));
    with_order(IndexOrder{positions.data()});
}

// Puts a range in a given order: first[i] = first[order.position(i)] for every i, through
// a buffer allocated beforehand (so that a sort by key whose memory is not there touches
// nothing). Trivially copyable elements are copied through bytes; others are moved into a
// vector and back. Should a move throw while the elements go into the vector, those moved
// go back; should one throw while they come back, the rest are moved back all the same (a
// second throw leaves). Either way the range holds each of its elements once.
template <typename T, typename Reference = T&>
class Reorder {
    // Copied as bytes: elements that copy as bytes that are objects in memory (not the
    // proxies of std::vector<bool>).
    static constexpr bool AS_BYTES = is_plain_copy<T>() && std::is_same_v<Reference, T&>;

public:
    explicit Reorder(Index count)
    {
        const auto n = static_cast<std::size_t>(count);
        if constexpr (AS_BYTES) {
            // NOLINTNEXTLINE(modernize-make-unique): not zeroed, every byte is written
            bytes_.reset(new unsigned char[n * sizeof(T)]);
        } else {
            moved_.reserve(n);
        }
    }

    template <typename It, typename Order>
    void apply(It first, Index count, const Order& order)
    {
        if constexpr (AS_BYTES) {
            constexpr std::size_t SIZE = sizeof(T);
            unsigned char* const bytes = bytes_.get();
            for (Index i = 0; i < count; ++i) {
                std::memcpy(bytes + (static_cast<std::size_t>(i) * SIZE),
                            static_cast<const void*>(
                                std::addressof(indexed_t<It>{first}[order.position(i)])),
                            SIZE);
            }
            if constexpr (is_contiguous<It>()) {
                std::memcpy(static_cast<void*>(std::addressof(*first)), bytes,
                            static_cast<std::size_t>(count) * SIZE);
            } else {
                for (Index i = 0; i < count; ++i) {
                    std::memcpy(static_cast<void*>(std::addressof(indexed_t<It>{first}[i])),
                                bytes + (static_cast<std::size_t>(i) * SIZE), SIZE);
                }
            }
        } else {
            Index i = 0;
            try {
                for (; i < count; ++i) {
                    moved_.emplace_back(std::move(indexed_t<It>{first}[order.position(i)]));
                }
            } catch (...) {
                for (Index j = 0; j < i; ++j) {
                    indexed_t<It>{first}[order.position(j)] =
                        std::move(moved_[static_cast<std::size_t>(j)]);
                }
                throw;
            }
            i = 0;
            try {
                for (; i < count; ++i) {
                    indexed_t<It>{first}[i] = std::move(moved_[static_cast<std::size_t>(i)]);
                }
            } catch (...) {
                for (; i < count; ++i) {
                    indexed_t<It>{first}[i] = std::move(moved_[static_cast<std::size_t>(i)]);
                }
                throw;
            }
        }
    }

private:
    std::unique_ptr<unsigned char[]> bytes_;
    std::vector<T> moved_;
};

template <typename It>
using reference_of = typename std::iterator_traits<It>::reference;

template <typename It>
using index_of = plain_t<typename std::iterator_traits<It>::value_type>;

// Refuses an index type that cannot hold count - 1.
template <typename IndexType>
void check_index_width(Index count)
{
    static_assert(std::is_integral_v<IndexType> && !std::is_same_v<IndexType, bool>,
                  "msort::stable_argsort: the output's value type must be an integer type");
    if (count > 1 && static_cast<std::uintmax_t>(count - 1) >
                         static_cast<std::uintmax_t>(std::numeric_limits<IndexType>::max())) {
        throw std::length_error(
            "msort::stable_argsort: the output's integer type cannot hold every position");
    }
}

template <typename Kernels = ChosenKernels, typename Run = OnCallersThread, typename It,
          typename OutIt, typename Comp, typename Proj>
OutIt argsort(It first, Index count, OutIt out, Comp& comp, Proj& proj, const Run& run = {})
{
    using Out = index_of<OutIt>;
    check_index_width<Out>(count);
    if (count == 0) {
        return out;
    }
    stable_order<Kernels>(first, count, comp, proj, run, [&](const auto& order) {
        for (Index i = 0; i < count; ++i, ++out) {
            *out = static_cast<Out>(order.position(i));
        }
    });
    return out;
}

template <typename Kernels = ChosenKernels, typename Run = OnCallersThread, typename KeysIt,
          typename ValuesIt, typename Comp, typename Proj>
void sort_by_key(KeysIt keys, Index count, ValuesIt values, Comp& comp, Proj& proj,
                 const Run& run = {})
{
    if (count < 2) {
        return;
    }
    stable_order<Kernels>(keys, count, comp, proj, run, [&](const auto& order) {
        using K = value_of<KeysIt>;
        // Integer keys sorted as pairs are their pairs' upper halves: written back, no
        // gather needed.
        if constexpr (std::is_same_v<plain_t<decltype(order)>, PairOrder> && is_identity<Proj>() &&
                      std::is_integral_v<K>) {
            Reorder<value_of<ValuesIt>, reference_of<ValuesIt>>(count).apply(values, count, order);
            for (Index i = 0; i < count; ++i) {
                indexed_t<KeysIt>{keys}[i] =
                    key_from_bits<K>(bits_of_pair<Comp, K>(order.pair(i), order.base()));
            }
        } else {
            Reorder<K, reference_of<KeysIt>> keys_reorder(count);
            Reorder<value_of<ValuesIt>, reference_of<ValuesIt>> values_reorder(count);
            keys_reorder.apply(keys, count, order);
            values_reorder.apply(values, count, order);
        }
    });
}

// it + count, whatever the iterator's difference_type.
template <typename It>
It advanced(It it, Index count)
{
    return it + static_cast<typename std::iterator_traits<It>::difference_type>(count);
}

}  // namespace MSORT_LANGUAGE
}  // namespace detail

// What stable_sort_by_key returns: the end of the keys and the end of the values it put in
// their order, as the std::ranges algorithms over two ranges return both ends
// (std::ranges::in_in_result): a caller learns where the reordered values end without
// counting, which matters where the values run on past the keys. It takes structured
// bindings: auto [keys_end, values_end] = msort::stable_sort_by_key(...).
template <typename KeysIt, typename ValuesIt>
struct sort_by_key_result {
    KeysIt keys_end;
    ValuesIt values_end;
};

#ifdef MSORT_HAS_RANGES
namespace detail {
inline namespace MSORT_LANGUAGE {

// The range forms of argsort and sort-by-key, on the caller's thread or under a policy
// (Run): the output or the values refused where shorter than the range.
template <typename Range, typename Out, typename Comp, typename Proj, typename Run>
std::ranges::borrowed_iterator_t<Out> argsort_range(Range&& range, Out&& out, Comp& comp,
                                                    Proj& proj, const Run& run)
{
    const auto count = static_cast<Index>(std::ranges::distance(range));
    if (static_cast<Index>(std::ranges::size(out)) < count) {
        throw std::length_error("msort::stable_argsort: the output is shorter than the range");
    }
    return argsort(std::ranges::begin(range), count, std::ranges::begin(out), comp, proj, run);
}

template <typename Keys, typename Values, typename Comp, typename Proj, typename Run>
sort_by_key_result<std::ranges::borrowed_iterator_t<Keys>, std::ranges::borrowed_iterator_t<Values>>
sort_by_key_range(Keys&& keys, Values&& values, Comp& comp, Proj& proj, const Run& run)
{
    const auto count = static_cast<Index>(std::ranges::distance(keys));
    if (static_cast<Index>(std::ranges::size(values)) < count) {
        throw std::length_error("msort::stable_sort_by_key: the values are fewer than the keys");
    }
    sort_by_key(std::ranges::begin(keys), count, std::ranges::begin(values), comp, proj, run);
    return {std::ranges::next(std::ranges::begin(keys), std::ranges::end(keys)),
            advanced(std::ranges::begin(values), count)};
}

}  // namespace MSORT_LANGUAGE
}  // namespace detail
#endif

inline namespace MSORT_LANGUAGE {

// Each face checks its arguments as stable_sort's forms do (argument_checks.h), and is
// refused at compile time, with a message that says why, where they are wrong.

// Writes to out_first[0 .. last - first) the positions (0-based, from first) of the
// elements of [first, last) in their stable order by comp(proj(a), proj(b)): the sorted
// range's i-th element is first[out_first[i]]. The range is only read (const elements
// do). The output's value type is any integer type that holds last - first - 1 (else
// std::length_error, before anything is written); the output must have room for
// last - first positions, which the iterator form cannot check. Allocates its working
// memory. Returns the end of the output.
template <typename First, typename Last, typename OutIt, typename Comp = std::less<>,
          typename Proj = identity,
          std::enable_if_t<detail::is_iterator_pair<First, Last>() && detail::is_iterator<OutIt>(),
                           int> = 0>
OutIt stable_argsort(First&& first, Last&& last, OutIt out_first, Comp comp = {}, Proj proj = {})
{
    using It = std::decay_t<First>;
    if constexpr (detail::check_argsort_form<It, OutIt, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(It(last) - It(first));
        return detail::argsort(It(first), count, out_first, comp, proj);
    } else {
        return out_first;
    }
}

// Sorts [keys_first, keys_last) stably by comp(proj(a), proj(b)), and puts the values
// values_first[0 .. keys_last - keys_first) in the same order: the value beside a key
// stays beside it. Allocates its working memory. There must be at least as many values as
// keys, which the iterator form cannot check: fewer is undefined behaviour, as a short
// scratch is for stable_sort (the range form refuses them). Returns the ends of both.
template <typename KeysFirst, typename KeysLast, typename ValuesIt, typename Comp = std::less<>,
          typename Proj = identity,
          std::enable_if_t<detail::is_iterator_pair<KeysFirst, KeysLast>() &&
                               detail::is_iterator<ValuesIt>(),
                           int> = 0>
sort_by_key_result<std::decay_t<KeysFirst>, ValuesIt> stable_sort_by_key(KeysFirst&& keys_first,
                                                                         KeysLast&& keys_last,
                                                                         ValuesIt values_first,
                                                                         Comp comp = {},
                                                                         Proj proj = {})
{
    using It = std::decay_t<KeysFirst>;
    if constexpr (detail::check_sort_by_key_form<It, ValuesIt, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(It(keys_last) - It(keys_first));
        detail::sort_by_key(It(keys_first), count, values_first, comp, proj);
        return {It(keys_last), detail::advanced(values_first, count)};
    } else {
        return {It(keys_last), values_first};
    }
}

#ifdef MSORT_HAS_RANGES

// clang-format off

// The positions of `range`'s stable order into `out` (too short: std::length_error,
// before anything is written). Returns the end of what was written.
template <std::ranges::range Range, std::ranges::range Out, typename Comp = std::ranges::less,
          typename Proj = std::identity>
std::ranges::borrowed_iterator_t<Out> stable_argsort(Range&& range, Out&& out, Comp comp = {},
                                                     Proj proj = {})
{
    if constexpr (!detail::check_argsort_range_form<Range, Out, Comp, Proj>()) {
        return {};
    } else {
        return detail::argsort_range(std::forward<Range>(range), std::forward<Out>(out), comp,
                                     proj, detail::OnCallersThread{});
    }
}

// Sorts `keys` stably and puts `values` in the same order (values shorter than keys:
// std::length_error, before anything is touched). Returns the ends of the keys and of the
// values put in order.
template <std::ranges::range Keys, std::ranges::range Values, typename Comp = std::ranges::less,
          typename Proj = std::identity>
sort_by_key_result<std::ranges::borrowed_iterator_t<Keys>,
                   std::ranges::borrowed_iterator_t<Values>>
stable_sort_by_key(Keys&& keys, Values&& values, Comp comp = {}, Proj proj = {})
{
    if constexpr (!detail::check_sort_by_key_range_form<Keys, Values, Comp, Proj>()) {
        return {};
    } else {
        return detail::sort_by_key_range(std::forward<Keys>(keys), std::forward<Values>(values),
                                         comp, proj, detail::OnCallersThread{});
    }
}

// clang-format on

#else

// A range where the first iterator goes: C++17 has no range forms, and is told so.
template <typename Range, typename... Rest,
          std::enable_if_t<detail::is_range_call<Range, Rest...>(), int> = 0>
void stable_argsort(Range&& /*range*/, Rest&&... /*rest*/)
{
    static_cast<void>(detail::check_range_form_language<Range>());
}
template <typename Range, typename... Rest,
          std::enable_if_t<detail::is_range_call<Range, Rest...>(), int> = 0>
void stable_sort_by_key(Range&& /*range*/, Rest&&... /*rest*/)
{
    static_cast<void>(detail::check_range_form_language<Range>());
}

#endif

}  // namespace MSORT_LANGUAGE
}  // namespace msort

#endif
