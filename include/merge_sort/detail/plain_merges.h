#ifndef MERGE_SORT_DETAIL_PLAIN_MERGES_H
#define MERGE_SORT_DETAIL_PLAIN_MERGES_H

// The plain merges, written once over any random-access iterators and any `before` (a
// strict weak order, or at worst any function: none reads outside the runs it is given,
// whatever `before` answers):
// - split_point: where the first k elements of a merge end in each run, the co-rank that
//   lets a merge be cut into pieces that can be done apart (the parallel sort's pieces,
//   the kernels' blocks);
// - merge_copying and merge_moving: the merge of two runs of any lengths, one element a
//   step, by copies, or by moves with the elements put back should a step throw;
// - for the template steps: move_all, and merge_from_both_ends, the branch-free merge of
//   small elements that copy as bytes.

#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>

#include "config.h"
#include "traits.h"

namespace msort::detail {

// How many of the first k elements of the merge of left[0 .. left_count) and
// right[0 .. right_count) come from the left run; on equal keys the left run's come first.
// A binary search whose steps are arithmetic on each comparison's 0 or 1, not branches on
// it, which random input would mispredict half the time.
template <typename Left, typename Right, typename Less>
Index split_point(Left left, Index left_count, Right right, Index right_count, Index k,
                  const Less& before)
{
    Index low = k > right_count ? k - right_count : 0;
    const Index high = k < left_count ? k : left_count;
    Index length = high - low;
    while (length > 0) {
        // left[i] is among the first k unless right[k - i - 1] comes before it.
        const Index half = length / 2;
        const Index i = low + half;
        const auto among = static_cast<Index>(!before(right[k - i - 1], left[i]));
        low += among * (half + 1);
        length = half + (among * (length - (2 * half) - 1));
    }
    return low;
}

// Merges left[0 .. left_count) and right[0 .. right_count) into out by copies, one element
// a step, the comparison's result picking the element by arithmetic rather than a branch;
// on ties the left run's element comes first. The input is left as it was, so a throwing
// comparison loses nothing.
template <typename Left, typename Right, typename Out, typename Less>
void merge_copying(Left left, Index left_count, Right right, Index right_count, Out out,
                   const Less& before)
{
    Index i = 0;
    Index j = 0;
    while (i < left_count && j < right_count) {
        const auto right_first = static_cast<Index>(before(right[j], left[i]));
        out[i + j] = right_first != 0 ? right[j] : left[i];
        j += right_first;
        i += 1 - right_first;
    }
    for (; i < left_count; ++i) {
        out[i + j] = left[i];
    }
    for (; j < right_count; ++j) {
        out[i + j] = right[j];
    }
}

// The same by moves, one branch a step. Should a comparison or a move throw, the elements
// already moved out go back into the places they left (not necessarily each into its
// own: the order is lost, which a throw allows, but no element is).
template <typename Left, typename Right, typename Out, typename Less>
void merge_moving(Left left, Index left_count, Right right, Index right_count, Out out,
                  const Less& before)
{
    Index i = 0;
    Index j = 0;
    try {
        while (i < left_count && j < right_count) {
            if (before(right[j], left[i])) {
                out[i + j] = std::move(right[j]);
                ++j;
            } else {
                out[i + j] = std::move(left[i]);
                ++i;
            }
        }
        for (; i < left_count; ++i) {
            out[i + j] = std::move(left[i]);
        }
        for (; j < right_count; ++j) {
            out[i + j] = std::move(right[j]);
        }
    } catch (...) {
        // left[0 .. i) and right[0 .. j) were moved to out[0 .. i + j).
        for (Index k = 0; k < i; ++k) {
            left[k] = std::move(out[k]);
        }
        for (Index k = 0; k < j; ++k) {
            right[k] = std::move(out[i + k]);
        }
        throw;
    }
}

}  // namespace msort::detail

// The template merges of the sequential sort (template_steps.h): moves of whole runs, the
// branch-free merge from both ends, and the merge one way that any comparator survives.
namespace msort::detail {
inline namespace MSORT_LANGUAGE {

// Moves in[0 .. count) to out[0 .. count). Should a move throw, what was moved goes
// back first, so that every element is in `in` again.
template <typename In, typename Out>
void move_all(In in, Out out, Index count)
{
    Index k = 0;
    try {
        for (; k < count; ++k) {
            out[k] = std::move(in[k]);
        }
    } catch (...) {
        for (Index i = 0; i < k; ++i) {
            in[i] = std::move(out[i]);
        }
        throw;
    }
}

// The merge from both ends at once, for branch-free elements: the front takes the
// count / 2 smallest, the back the count / 2 largest, two independent chains. Neither
// half is shorter than count / 2, so neither chain can leave its runs whatever the
// comparator answers. Only a strict weak order makes the two chains meet exactly; where
// they do not, false is returned and the merge is redone one way (`in` is unchanged).
//
// Each chain goes BLOCK steps at a time, and first looks whether the next BLOCK elements
// of one run all come before the other run's head (from the back: after its tail); if
// so they are copied as they are. The long equal stretches of input with few distinct
// keys then cost a copy; on random input the look is nearly always "no", a branch that
// is well predicted.
template <typename In, typename Out, typename Less>
bool merge_from_both_ends(In in, Out out, Index left_count, Index count, const Less& before)
{
    constexpr Index BLOCK = 8;
    Index front_left = 0;
    Index front_right = left_count;
    Index back_left = left_count - 1;
    Index back_right = count - 1;
    Index front_out = 0;
    Index back_out = count - 1;
    // One step of each chain; on a tie the front takes the left element and the back
    // the right one.
    const auto front_step = [&] {
        const auto right_first = static_cast<Index>(before(in[front_right], in[front_left]));
        out[front_out++] = in[front_left + (right_first * (front_right - front_left))];
        front_right += right_first;
        front_left += 1 - right_first;
    };
    const auto back_step = [&] {
        const auto left_last = static_cast<Index>(before(in[back_right], in[back_left]));
        out[back_out--] = in[back_right + (left_last * (back_left - back_right))];
        back_left -= left_last;
        back_right -= 1 - left_last;
    };
    const auto copy_block = [&](Index from, Index to) {
        for (Index k = 0; k < BLOCK; ++k) {
            out[to + k] = in[from + k];
        }
    };
    Index steps = count / 2;  // for each chain
    for (; steps >= BLOCK; steps -= BLOCK) {
        // The far end of a block is checked against its run's end; the heads lie inside
        // their runs while a chain has steps to go.
        if (front_left + BLOCK <= left_count &&
            !before(in[front_right], in[front_left + BLOCK - 1])) {
            copy_block(front_left, front_out);
            front_left += BLOCK;
            front_out += BLOCK;
        } else if (front_right + BLOCK <= count &&
                   before(in[front_right + BLOCK - 1], in[front_left])) {
            copy_block(front_right, front_out);
            front_right += BLOCK;
            front_out += BLOCK;
        } else {
            for (Index k = 0; k < BLOCK; ++k) {
                front_step();
            }
        }
        if (back_left - BLOCK + 1 >= 0 && before(in[back_right], in[back_left - BLOCK + 1])) {
            copy_block(back_left - BLOCK + 1, back_out - BLOCK + 1);
            back_left -= BLOCK;
            back_out -= BLOCK;
        } else if (back_right - BLOCK + 1 >= left_count &&
                   !before(in[back_right - BLOCK + 1], in[back_left])) {
            copy_block(back_right - BLOCK + 1, back_out - BLOCK + 1);
            back_right -= BLOCK;
            back_out -= BLOCK;
        } else {
            for (Index k = 0; k < BLOCK; ++k) {
                back_step();
            }
        }
    }
    for (; steps > 0; --steps) {
        front_step();
        back_step();
    }
    if (count % 2 == 0) {
        return front_left == back_left + 1 && front_right == back_right + 1;
    }
    // One element left, in one of the runs.
    if (front_left == back_left && front_right == back_right + 1) {
        out[front_out] = in[front_left];
        return true;
    }
    if (front_left == back_left + 1 && front_right == back_right) {
        out[front_out] = in[front_right];
        return true;
    }
    return false;
}

}  // namespace MSORT_LANGUAGE
}  // namespace msort::detail

#endif
