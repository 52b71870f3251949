#ifndef MERGE_SORT_DETAIL_IN_PLACE_H
#define MERGE_SORT_DETAIL_IN_PLACE_H

// When no scratch can be had: the same recursion (recursion.h), every merge done in place.

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include "config.h"
#include "recursion.h"
#include "traits.h"

namespace msort::detail {
inline namespace MSORT_LANGUAGE {

// ---- When no scratch can be had --------------------------------------------------------
//
// The same recursion, every merge done in place: the longer run is cut at its middle, the
// other where that key would go (ties to the left run), the two pieces between the cuts
// change places by a rotation, and each side is merged again the same way. O(n log^2 n)
// moves, no memory; every element stays in the range, so a throw loses none.

// Swaps at[i] and at[j] (elements of type T, or the proxies of std::vector<bool>) by
// moves; should a move throw, both are as they were first.
template <typename T, typename At>
void swap_elements(At at, Index i, Index j)
{
    T held = std::move(at[i]);
    try {
        at[i] = std::move(at[j]);
    } catch (...) {
        at[i] = std::move(held);
        throw;
    }
    try {
        at[j] = std::move(held);
    } catch (...) {
        at[j] = std::move(at[i]);
        at[i] = std::move(held);
        throw;
    }
}

template <typename T, typename At>
void reverse_elements(At at, Index first, Index last)
{
    for (--last; first < last; ++first, --last) {
        swap_elements<T>(at, first, last);
    }
}

template <typename It, typename Comp, typename Proj>
class InPlaceSteps {
public:
    static constexpr bool MAY_THROW = false;  // nothing lives outside the range

    InPlaceSteps(It values, Comp& comp, Proj& proj)
        : values_(indexed_t<It>(values)), before_{comp, proj}
    {
    }

    [[nodiscard]] static constexpr Index short_range() { return 1; }
    static void sort_short(Index /*first*/, Index /*count*/, bool /*into_scratch*/) {}

    // There is no other array: every range is merged where it lies.
    void merge(Index first, Index left_count, Index count, bool /*into_scratch*/)
    {
        merge_in_place(first, first + left_count, first + count);
    }

    static void return_to_values(Index /*first*/, Index /*count*/) {}

private:
    void merge_in_place(Index first, Index middle, Index last)
    {
        while (first < middle && middle < last) {
            if (last - first == 2) {
                if (before_(values_[middle], values_[first])) {
                    swap_elements<value_of<It>>(values_, first, middle);
                }
                return;
            }
            Index left_cut = 0;
            Index right_cut = 0;
            if (middle - first >= last - middle) {
                left_cut = first + ((middle - first) / 2);
                right_cut = first_not_before(middle, last, left_cut);  // right's smaller go first
            } else {
                right_cut = middle + ((last - middle) / 2);
                left_cut = first_after(first, middle, right_cut);  // left's equal stay first
            }
            reverse_elements<value_of<It>>(values_, left_cut, middle);
            reverse_elements<value_of<It>>(values_, middle, right_cut);
            reverse_elements<value_of<It>>(values_, left_cut, right_cut);
            const Index new_middle = left_cut + (right_cut - middle);
            merge_in_place(first, left_cut, new_middle);
            first = new_middle;
            middle = right_cut;
        }
    }

    // The first position in [low, high) whose element does not come before values_[key].
    [[nodiscard]] Index first_not_before(Index low, Index high, Index key) const
    {
        while (low < high) {
            const Index mid = low + ((high - low) / 2);
            if (before_(values_[mid], values_[key])) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        return low;
    }

    // The first position in [low, high) whose element comes after values_[key].
    [[nodiscard]] Index first_after(Index low, Index high, Index key) const
    {
        while (low < high) {
            const Index mid = low + ((high - low) / 2);
            if (before_(values_[key], values_[mid])) {
                high = mid;
            } else {
                low = mid + 1;
            }
        }
        return low;
    }

    indexed_t<It> values_;
    Before<Comp, Proj> before_;
};

// Sorts [first, first + count) without a scratch.
template <typename It, typename Comp, typename Proj>
void sort_in_place(It first, Index count, Comp& comp, Proj& proj)
{
    InPlaceSteps<It, Comp, Proj> steps(first, comp, proj);
    sort_into(steps, 0, count, false);
}

}  // namespace MSORT_LANGUAGE
}  // namespace msort::detail

#endif
