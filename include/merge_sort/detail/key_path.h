#ifndef MERGE_SORT_DETAIL_KEY_PATH_H
#define MERGE_SORT_DETAIL_KEY_PATH_H

// The key path of msort::stable_sort: records by a number key sorted as (key, position)
// pairs on the kernels (key_encoding.h), then moved into place; floating point with zeros
// of both signs; and the pairs of the allocating forms (dispatch.h calls them). Elements are moved
// only once every key has been computed, so a projection that throws leaves the range as it was;
// msort::stable_sort takes this path only for elements whose moves cannot throw.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>
#include "config.h"
#include "float_mode.h"
#include "key_encoding.h"
#include "number_entries.h"
#include "recursion.h"
#include "route.h"
#include "template_steps.h"
#include "traits.h"

namespace msort::detail {
inline namespace MSORT_LANGUAGE {

// ---- The key path of msort::stable_sort ------------------------------------------------

// Floating point arrays with zeros of both signs, which the kernels decline (for
// sort_number_array, compiled in the library) (a network
// would not keep the zeros' order). Equal keys keep their order, so the sorted array's
// zeros are exactly the input's, in their order: they are set aside, the rest is sorted on
// the kernels, and they go back in as one block where zero belongs. Declined, with nothing
// touched, with NaNs and where denormals are read as zero.
template <typename Kernels, typename T, typename Comp>
bool sort_numbers_around_zeros(const Kernels& kernels, T* values, T* scratch, Index count,
                               Comp& comp)
{
    constexpr bool ASCENDING = is_less<Comp, T>();
    if (!denormals_kept()) {
        return false;
    }
    Index zeros = 0;
    for (Index i = 0; i < count; ++i) {
        if (is_nan_value(values[i])) {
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
    if (!kernels.sort(values, scratch, kept, ASCENDING ? Order::ascending : Order::descending)) {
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
bool sort_records_in_scratch(const Kernels& kernels, It first, Index count, ScratchIt scratch_first,
                             Proj& proj)
{
    using T = value_of<It>;
    constexpr std::size_t SIZE = sizeof(T);
    T* const values = std::addressof(*first);
    T* const scratch = std::addressof(*scratch_first);
    auto* const bytes = reinterpret_cast<unsigned char*>(scratch);
    if (count < KEY_PATH_MIN || count > MAX_PAIRS ||
        reinterpret_cast<std::uintptr_t>(scratch) % alignof(std::uint64_t) != 0 ||
        !pairs_have_kernel(kernels)) {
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
    if (!sort_pairs(kernels, pairs, count)) {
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

// The hook of sort_with_scratch: records by a number key where the lent scratch holds the
// pairs, on the kernels made here, as the sort starts. False, with the range as it was,
// where the template merge is to sort. (Number arrays never come here: the library sorts
// them whole, sort_number_array.)
template <typename Kernels, typename It, typename ScratchIt, typename Comp, typename Proj>
bool sort_by_number_keys_on(It first, Index count, ScratchIt scratch, Comp& comp, Proj& proj)
{
    if constexpr (scratch_holds_pairs<It, ScratchIt, Comp, Proj>()) {
        return sort_records_in_scratch<Kernels, It, ScratchIt, Comp>(Kernels{}, first, count,
                                                                     scratch, proj);
    }
    static_cast<void>(first);
    static_cast<void>(count);
    static_cast<void>(scratch);
    static_cast<void>(comp);
    static_cast<void>(proj);
    return false;
}

// The hook of the sort with a lent scratch (dispatch.h), on the kernels of the path that
// the sort reads as it starts.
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
    return (has_number_key<It, Comp, Proj>() || has_string_key<It, Comp, Proj>()) &&
           route_of<It, It, Comp, Proj>() == Route::elements &&
           std::is_nothrow_move_assignable_v<T> && std::is_nothrow_move_constructible_v<T>;
}

// The key path with memory of its own. Trivially copyable elements: one block of
// max(16, S + 4) bytes an element, the pairs sorted in it, their positions then packed into
// its first 4n bytes (each 4 bytes written where pairs already read lay), the elements
// gathered behind them and copied back. Others: the pairs, and a vector the elements are
// moved into in their order and then moved back from. False, with nothing touched, where
// the memory is not there or the keys do not allow the path.
template <typename Kernels, typename It, typename Comp, typename Proj>
bool sort_with_own_pairs(const Kernels& kernels, It first, Index count, Comp& comp, Proj& proj)
{
    using T = value_of<It>;
    constexpr std::size_t SIZE = sizeof(T);
    if (count > MAX_PAIRS || !pairs_have_kernel(kernels)) {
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
        if (pairs == nullptr || !make_sorted_pairs(kernels, first, count, pairs, comp, proj).made) {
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
        if (pairs == nullptr || !make_sorted_pairs(kernels, first, count, pairs, comp, proj).made) {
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

}  // namespace MSORT_LANGUAGE
}  // namespace msort::detail

#endif
