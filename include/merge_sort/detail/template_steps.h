#ifndef MERGE_SORT_DETAIL_TEMPLATE_STEPS_H
#define MERGE_SORT_DETAIL_TEMPLATE_STEPS_H

// The steps of the recursion (recursion.h) for any element type: the template merges of
// plain_merges.h over any random-access iterators; and for 8- and 16-bit integers too short
// to count, the same recursion on int32 copies sorted by the kernels.

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include "config.h"
#include "number_entries.h"
#include "plain_merges.h"
#include "recursion.h"
#include "traits.h"

namespace msort::detail {
inline namespace MSORT_LANGUAGE {

// Whether neither a move nor a comparison of T can throw.
template <typename T, typename Comp, typename Proj>
constexpr bool nothrow_steps()
{
    return std::is_nothrow_move_assignable_v<T> && nothrow_comparison<Comp, Proj, T&, T&>();
}

// The steps of the recursion over any random-access iterators.
template <typename It, typename ScratchIt, typename Comp, typename Proj>
class TemplateSteps {
    using T = value_of<It>;

public:
    // Where neither a move nor a comparison can throw, the recursion's guards vanish.
    static constexpr bool MAY_THROW = !nothrow_steps<T, Comp, Proj>();

    TemplateSteps(It values, ScratchIt scratch, Comp& comp, Proj& proj)
        : values_(indexed_t<It>(values)),
          scratch_(indexed_t<ScratchIt>(scratch)),
          before_{comp, proj}
    {
    }

    // Branch-free sorts take two or three elements whole; moved elements go one at a
    // time, so that the merges hold every way a throw can go.
    [[nodiscard]] static constexpr Index short_range() { return branch_free<T>() ? 3 : 1; }

    void sort_short(Index first, Index count, bool into_scratch)
    {
        if constexpr (branch_free<T>()) {
            if (into_scratch) {
                sort_few(values_ + first, scratch_ + first, count);
            } else {
                sort_few(values_ + first, values_ + first, count);
            }
        } else if (into_scratch) {
            scratch_[first] = std::move(values_[first]);
        }
    }

    void merge(Index first, Index left_count, Index count, bool into_scratch)
    {
        if (into_scratch) {
            merge_halves(values_ + first, scratch_ + first, left_count, count);
        } else {
            merge_halves(scratch_ + first, values_ + first, left_count, count);
        }
    }

    void return_to_values(Index first, Index count)
    {
        for (Index i = first; i < first + count; ++i) {
            values_[i] = std::move(scratch_[i]);
        }
    }

private:
    // Two or three elements, read before anything is written, so `out` may be `in`: the
    // pair first, then the third merged with it, as the halving would do.
    template <typename In, typename Out>
    void sort_few(In in, Out out, Index count) const
    {
        const T a = in[0];
        const T b = in[1];
        const bool swapped = before_(b, a);
        const T low = swapped ? b : a;
        const T high = swapped ? a : b;
        if (count == 2) {
            out[0] = low;
            out[1] = high;
            return;
        }
        const T c = in[2];
        // The three orders differ, whatever clang-tidy's branch-clone check says.
        if (before_(c, low)) {  // NOLINT(bugprone-branch-clone)
            out[0] = c;
            out[1] = low;
            out[2] = high;
        } else if (before_(c, high)) {
            out[0] = low;
            out[1] = c;
            out[2] = high;
        } else {
            out[0] = low;
            out[1] = high;
            out[2] = c;
        }
    }

    template <typename In, typename Out>
    void merge_halves(In in, Out out, Index left_count, Index count) const
    {
        const Index right_count = count - left_count;
        if (!before_(in[left_count], in[left_count - 1])) {
            // Already in order.
            move_all(in, out, count);
        } else if (before_(in[count - 1], in[0])) {
            // The right half wholly before the left: the two swap places.
            move_all(in + left_count, out, right_count);
            try {
                move_all(in, out + right_count, left_count);
            } catch (...) {
                for (Index i = 0; i < right_count; ++i) {
                    in[left_count + i] = std::move(out[i]);
                }
                throw;
            }
        } else if constexpr (branch_free<T>()) {
            if (!merge_from_both_ends(in, out, left_count, count, before_)) {
                merge_moving(in, left_count, in + left_count, count - left_count, out, before_);
            }
        } else {
            merge_moving(in, left_count, in + left_count, count - left_count, out, before_);
        }
    }

    indexed_t<It> values_;
    indexed_t<ScratchIt> scratch_;
    Before<Comp, Proj> before_;
};

// The steps of the recursion for the widened integers: each range of up to BLOCK
// elements is copied into int32 arrays on the stack, sorted there by the kernels (the
// same halving, the same merges), and narrowed back into the array the recursion wants
// it in; the merges above are the template's. Equal integers cannot be told apart, so
// the bytes are those of any stable sort. Descending order is ascending order of the
// negated values, which the int32 kernels have on every path. Every block on the path
// read as the sort starts, when the steps are made.
template <typename It, typename ScratchIt, typename Comp, typename Proj>
class WidenedSteps {
public:
    static constexpr bool MAY_THROW = false;
    // Two int32 arrays of this length, 8 KiB, stay in the first-level cache.
    static constexpr Index BLOCK = 1024;

    WidenedSteps(It values, ScratchIt scratch, Comp& comp, Proj& proj, bool descending)
        : merges_(values, scratch, comp, proj),
          values_(indexed_t<It>(values)),
          scratch_(indexed_t<ScratchIt>(scratch)),
          sign_(descending ? -1 : 1),
          path_(merge_sort_detail::chosen_vector_path())
    {
    }

    [[nodiscard]] static constexpr Index short_range() { return BLOCK; }

    void sort_short(Index first, Index count, bool into_scratch)
    {
        std::int32_t wide[2 * BLOCK];
        for (Index i = 0; i < count; ++i) {
            wide[i] = sign_ * static_cast<std::int32_t>(values_[first + i]);
        }
        sort_numbers_in<Order::ascending>(path_, wide, wide + BLOCK, count);
        if (into_scratch) {
            narrow(wide, scratch_ + first, count);
        } else {
            narrow(wide, values_ + first, count);
        }
    }

    void merge(Index first, Index left_count, Index count, bool into_scratch)
    {
        merges_.merge(first, left_count, count, into_scratch);
    }

    // Nothing throws, so nothing is ever put back.
    void return_to_values(Index /*first*/, Index /*count*/) {}

private:
    using T = value_of<It>;

    template <typename Out>
    void narrow(const std::int32_t* wide, Out out, Index count) const
    {
        for (Index i = 0; i < count; ++i) {
            out[i] = static_cast<T>(sign_ * wide[i]);
        }
    }

    TemplateSteps<It, ScratchIt, Comp, Proj> merges_;
    indexed_t<It> values_;
    indexed_t<ScratchIt> scratch_;
    std::int32_t sign_;
    VectorPath path_;
};

}  // namespace MSORT_LANGUAGE
}  // namespace msort::detail

#endif
