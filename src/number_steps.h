#ifndef SRC_NUMBER_STEPS_H
#define SRC_NUMBER_STEPS_H

// The steps of the recursion (detail/recursion.h) over arrays of numbers, on one kernel
// (kernels/contract.h): the recursion splits ranges down to the kernel's short range,
// which the kernel sorts whole; every merge above that goes through merge_with(), which
// takes the cases that need only copies and hands the rest to the kernel. Used by the
// int32 merge_sort (merge_sort.cpp) and the entries of every number type
// (number_entries.cpp).

#include <algorithm>
#include <functional>
#include <type_traits>

#include <merge_sort/detail/recursion.h>
#include "kernels/contract.h"

namespace merge_sort_detail {

// The comparison that sorts into ORDER, for the template merges that take what the kernels
// decline.
template <Order ORDER>
using order_less = std::conditional_t<ORDER == Order::ascending, std::less<>, std::greater<>>;

// One merge on the given kernel: the runs in[0 .. left_count) and in[left_count .. count),
// each in ORDER, into out[0 .. count).
template <Order ORDER, typename T>
void merge_with(const MergeKernel<T>& kernel, const T* in, T* out, Index left_count, Index count)
{
    const Index right_count = count - left_count;
    if (left_count == 0 || right_count == 0 || !before<ORDER>(in[left_count], in[left_count - 1])) {
        // One run empty, or the two already in order: the merged run is the input as it
        // stands.
        copy_values(out, in, count);
    } else if (before<ORDER>(in[count - 1], in[0])) {
        // The right run wholly before the left: the merge is a swap of the two.
        copy_values(out, in + left_count, right_count);
        copy_values(out + right_count, in, left_count);
    } else if (left_count == msort::detail::left_half(count)) {
        kernel.merge_halves(in, out, left_count, count);
    } else {
        // Not two halves of a range, which the recursion never makes, but merge_runs
        // takes any runs.
        merge_one_by_one<ORDER>(in, left_count, in + left_count, right_count, out);
    }
}

// The steps of the recursion on one kernel, over the two arrays.
template <Order ORDER, typename T>
class KernelSteps {
public:
    static constexpr bool MAY_THROW = false;

    KernelSteps(const MergeKernel<T>& kernel, T* values, T* scratch)
        : kernel_(kernel), values_(values), scratch_(scratch)
    {
    }

    [[nodiscard]] Index short_range() const { return kernel_.short_range; }

    void sort_short(Index first, Index count, bool into_scratch) const
    {
        T* const v = values_ + first;
        T* const s = scratch_ + first;
        kernel_.sort_short(v, s, count, into_scratch ? s : v);
    }

    void merge(Index first, Index left_count, Index count, bool into_scratch) const
    {
        const T* const from = (into_scratch ? values_ : scratch_) + first;
        T* const to = (into_scratch ? scratch_ : values_) + first;
        merge_with<ORDER>(kernel_, from, to, left_count, count);
    }

private:
    const MergeKernel<T>& kernel_;
    T* values_;
    T* scratch_;
};

// Sorts values[first .. first + count), count >= 2, in place; scratch is working space.
template <Order ORDER, typename T>
void sort_values(const MergeKernel<T>& kernel, T* values, T* scratch, Index first, Index count)
{
    KernelSteps<ORDER, T> steps(kernel, values, scratch);
    msort::detail::sort_into(steps, first, count, false);
}

// Merges two runs of any lengths on the kernel, which merges halves only: a block of the
// output at a time, its two runs copied side by side into a buffer, the shorter one made
// as long as the other with the value that comes last. Values the kernel takes cannot be
// told apart when equal, so the block's elements come first in the kernel's output, as
// those bytes, and the kernel writes them to `out` itself, the padding after them inside
// `out` (the next block overwrites it): near the end, where a padded block of BLOCK would
// pass the end, each block is half of what is left, and the last few values are merged one
// by one. One buffer on the stack, of 2 * BLOCK values (16 KB for 4-byte types, 32 KB for
// 8-byte ones).
inline constexpr Index RUNS_BLOCK = 2048;
inline constexpr Index RUNS_TAIL = 16;

template <Order ORDER, typename T>
void merge_runs_in_blocks(const MergeKernel<T>& kernel, const T* left, Index left_count,
                          const T* right, Index right_count, T* out)
{
    constexpr T LAST = last_in_order<ORDER, T>();
    T runs[2 * static_cast<std::size_t>(RUNS_BLOCK)];
    const Index count = left_count + right_count;
    for (Index done = 0; done < count;) {
        const Index rest = count - done;
        if (rest <= RUNS_TAIL) {
            merge_one_by_one<ORDER>(left, left_count, right, right_count, out + done);
            return;
        }
        // A padded block is at most twice its length: within the rest of `out`.
        const Index block = rest < 2 * RUNS_BLOCK ? rest / 2 : RUNS_BLOCK;
        const Index from_left = msort::detail::split_point(left, left_count, right, right_count,
                                                           block, InOrder<ORDER>{});
        const Index from_right = block - from_left;
        const Index half = from_left > from_right ? from_left : from_right;
        copy_values(runs, left, from_left);
        std::fill(runs + from_left, runs + half, LAST);
        copy_values(runs + half, right, from_right);
        std::fill(runs + half + from_right, runs + (2 * half), LAST);
        merge_with<ORDER>(kernel, runs, out + done, half, 2 * half);
        left += from_left;
        left_count -= from_left;
        right += from_right;
        right_count -= from_right;
        done += block;
    }
}

}  // namespace merge_sort_detail

#endif
