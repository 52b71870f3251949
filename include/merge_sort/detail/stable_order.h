#ifndef MERGE_SORT_DETAIL_STABLE_ORDER_H
#define MERGE_SORT_DETAIL_STABLE_ORDER_H

// The stable order of a range as positions, for stable_argsort and stable_sort_by_key
// (argsort.h): on the kernels by (key, position) pairs where the key is a number
// (key_encoding.h), else by the template merge; then, for sort-by-key, the range put in
// that order.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>
#include "config.h"
#include "dispatch.h"
#include "key_encoding.h"
#include "traits.h"

namespace msort::detail {
inline namespace MSORT_LANGUAGE {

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
void stable_order(const Kernels& kernels, It first, Index count, Comp& comp, Proj& proj,
                  const Run& run, WithOrder&& with_order)
{
    if constexpr (has_number_key<It, Comp, Proj>() || has_string_key<It, Comp, Proj>()) {
        if (count <= MAX_PAIRS && pairs_have_kernel(kernels)) {
            const auto block = words_or_none(2 * static_cast<std::size_t>(count));
            std::uint64_t* const pairs = block.get();
            if (pairs != nullptr) {
                const PairsMade made =
                    make_sorted_pairs(kernels, first, count, pairs, comp, proj, run);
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
                exact = !is_nan_value(key);
                const std::uint64_t bits = key_bits(key);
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
    stable_order(Kernels{}, first, count, comp, proj, run, [&](const auto& order) {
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
    stable_order(Kernels{}, keys, count, comp, proj, run, [&](const auto& order) {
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
}  // namespace msort::detail

#endif
