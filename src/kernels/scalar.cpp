// The scalar kernel, plain C++ for every processor. Its tricks:
// - both ends of the output are produced at once, the smallest elements from the front
//   and the largest from the back: two independent chains of work for the processor,
//   and, because the two halves differ in length by at most one, neither chain can run
//   off its runs, so the loop has no bound checks;
// - each step picks its element with a conditional move instead of a branch, since on
//   random data any branch on the comparison is mispredicted half the time;
// - long merges move ordered stretches of one run whole, a block at a time;
// - short ranges are sorted by the same halving and merges, in one call: up to 8
//   elements unrolled at compile time, after a look for the cheap ordered cases.
// The merge is the template sort's merge from both ends (detail/plain_merges.h) in the
// form that int32 runs fastest in: both heads read and one of the two values picked, the
// two chains' steps side by side. The template form picks an index to read instead, which
// keeps doubles and records branch-free (compilers make a branch of a select of those,
// 2.5 times slower); on int32 this form is 10 to 15% faster.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "paths.h"

namespace merge_sort_detail {

namespace scalar {

// Tuning: ranges up to SHORT_RANGE elements are sorted whole; long merges look for
// ordered stretches of BLOCK elements.
constexpr Index SHORT_RANGE = 16;
constexpr Index BLOCK = 8;
// From this many elements the bucket pass (bucket_pass.h) spreads the array first: 0.45 to
// 0.64 of the merges' time on random input from 2^14 elements to 2^20.
constexpr Index BUCKET_MIN = Index{1} << 14;

// One step from the front: the smaller head goes out; on a tie, the left run's. The
// comparison, taken once as 0 or 1, picks the element with a conditional move and
// advances both indices by arithmetic: no branch.
inline void take_front(const Int32* values, Index& left, Index& right, Int32* out, Index& at)
{
    const Int32 a = values[left];
    const Int32 b = values[right];
    const auto right_first = static_cast<Index>(b < a);
    out[at++] = right_first != 0 ? b : a;
    right += right_first;
    left += 1 - right_first;
}

// One step from the back: the larger tail goes out; on a tie, the right run's, which
// comes later in a stable merge.
inline void take_back(const Int32* values, Index& left, Index& right, Int32* out, Index& at)
{
    const Int32 a = values[left];
    const Int32 b = values[right];
    const auto left_last = static_cast<Index>(b < a);
    out[at--] = left_last != 0 ? a : b;
    left -= left_last;
    right -= 1 - left_last;
}

// Finishes a merge from both ends: `steps` more steps for each chain from the positions
// given, then, for an odd count, the one element left over.
inline void merge_steps(const Int32* in, Int32* out, Index count, Index steps, Index front_left,
                        Index front_right, Index front_out, Index back_left, Index back_right,
                        Index back_out)
{
    for (; steps > 0; --steps) {
        take_front(in, front_left, front_right, out, front_out);
        take_back(in, back_left, back_right, out, back_out);
    }
    // An odd count leaves one element, in whichever run still holds one.
    if (count % 2 != 0) {
        out[front_out] = front_left <= back_left ? in[front_left] : in[front_right];
    }
}

// Merges in[0 .. left_count) and in[left_count .. count) into out[0 .. count), for
// halves as the recursion makes them. The front takes the count / 2 smallest and the
// back the count / 2 largest. Neither run is shorter than count / 2, so each chain can
// empty a run only with its last step.
inline void merge_from_both_ends(const Int32* in, Int32* out, Index left_count, Index count)
{
    merge_steps(in, out, count, count / 2, 0, left_count, 0, left_count - 1, count - 1, count - 1);
}

// The sort of a short range into one of the two arrays, its length known at compile
// time: the same halving and merges as for any range, each merge unrolled, the halves
// sorted into the other array.
template <Index COUNT, bool INTO_SCRATCH>
inline void sort_fixed(Int32* values, Int32* scratch)
{
    if constexpr (COUNT == 1) {
        if constexpr (INTO_SCRATCH) {
            scratch[0] = values[0];
        }
    } else {
        constexpr Index LEFT = (COUNT + 1) / 2;
        sort_fixed<LEFT, !INTO_SCRATCH>(values, scratch);
        sort_fixed<COUNT - LEFT, !INTO_SCRATCH>(values + LEFT, scratch + LEFT);
        if constexpr (INTO_SCRATCH) {
            merge_from_both_ends(values, scratch, LEFT, COUNT);
        } else {
            merge_from_both_ends(scratch, values, LEFT, COUNT);
        }
    }
}

template <Index COUNT>
inline void sort_fixed_into(Int32* values, Int32* scratch, bool into_scratch)
{
    if (into_scratch) {
        sort_fixed<COUNT, true>(values, scratch);
    } else {
        sort_fixed<COUNT, false>(values, scratch);
    }
}

// Whether values[0 .. count) ascend, tested with one branch at the end.
inline bool ascending(const Int32* values, Index count)
{
    bool in_order = true;
    for (Index i = 1; i < count; ++i) {
        in_order &= values[i - 1] <= values[i];
    }
    return in_order;
}

// Whether values[0 .. count) strictly descend, tested the same way.
inline bool strictly_descending(const Int32* values, Index count)
{
    bool reversed = true;
    for (Index i = 1; i < count; ++i) {
        reversed &= values[i - 1] > values[i];
    }
    return reversed;
}

inline void sort_short(Int32* values, Int32* scratch, Index count, Int32* out)
{
    static_assert(SHORT_RANGE <= 16, "the halves of a short range are at most 8 long");
    const bool into_scratch = out == scratch;
    if (count > 8) {
        // Each half on its own into the other array, with the cheap cases below, then
        // their merge, with its own: halves in order, or the right one wholly first.
        const Index left_count = (count + 1) / 2;
        Int32* const halves = into_scratch ? values : scratch;
        sort_short(values, scratch, left_count, halves);
        sort_short(values + left_count, scratch + left_count, count - left_count,
                   halves + left_count);
        if (halves[left_count - 1] <= halves[left_count]) {
            copy_values(out, halves, count);
        } else if (halves[count - 1] < halves[0]) {
            copy_values(out, halves + left_count, count - left_count);
            copy_values(out + (count - left_count), halves, left_count);
        } else {
            merge_from_both_ends(halves, out, left_count, count);
        }
        return;
    }
    // Ordered input takes the cheap path of every merge in the range at once: in order,
    // each merge only copies its run; strictly descending, each one swaps its two runs,
    // and together they reverse the range.
    if (ascending(values, count)) {
        if (into_scratch) {
            copy_values(scratch, values, count);
        }
        return;
    }
    if (strictly_descending(values, count)) {
        for (Index i = 0; i < count; ++i) {
            scratch[i] = values[count - 1 - i];
        }
        if (!into_scratch) {
            copy_values(values, scratch, count);
        }
        return;
    }
    // The merges unrolled; two elements are always one or the other.
    switch (count) {
    case 3: sort_fixed_into<3>(values, scratch, into_scratch); break;
    case 4: sort_fixed_into<4>(values, scratch, into_scratch); break;
    case 5: sort_fixed_into<5>(values, scratch, into_scratch); break;
    case 6: sort_fixed_into<6>(values, scratch, into_scratch); break;
    case 7: sort_fixed_into<7>(values, scratch, into_scratch); break;
    case 8: sort_fixed_into<8>(values, scratch, into_scratch); break;
    default: break;
    }
}

// The merge, from values into scratch (the recursion passes either array as either):
// from both ends, as merge_from_both_ends, but BLOCK elements at a time.
// Before each block a chain looks whether the next BLOCK elements of one run all come
// before the other run's head (from the back: after its tail); if so they are moved as
// they are, with no comparison each. Ordered stretches, long in nearly sorted input and
// in input with few distinct values, then cost a copy; on random input the look is
// nearly always "no", a well-predicted branch.
inline void merge_halves(const Int32* values, Int32* scratch, Index left_count, Index count)
{
    Index front_left = 0;
    Index front_right = left_count;
    Index front_out = 0;
    Index back_left = left_count - 1;
    Index back_right = count - 1;
    Index back_out = count - 1;
    Index steps = count / 2;  // for each chain
    const auto move_block = [](Int32* to, const Int32* from) {
        std::memcpy(to, from, BLOCK * sizeof(Int32));
    };

    for (; steps >= BLOCK; steps -= BLOCK) {
        // While a chain has steps to go, both its heads lie inside their runs, so the
        // heads may be read; the block's far end is checked against its run's end.
        bool front_done = false;
        if (front_left + BLOCK <= left_count &&
            values[front_left + BLOCK - 1] <= values[front_right]) {
            move_block(scratch + front_out, values + front_left);
            front_left += BLOCK;
            front_done = true;
        } else if (front_right + BLOCK <= count &&
                   values[front_right + BLOCK - 1] < values[front_left]) {
            move_block(scratch + front_out, values + front_right);
            front_right += BLOCK;
            front_done = true;
        }
        bool back_done = false;
        if (back_left - BLOCK + 1 >= 0 && values[back_left - BLOCK + 1] > values[back_right]) {
            move_block(scratch + back_out - BLOCK + 1, values + back_left - BLOCK + 1);
            back_left -= BLOCK;
            back_done = true;
        } else if (back_right - BLOCK + 1 >= left_count &&
                   values[back_right - BLOCK + 1] >= values[back_left]) {
            move_block(scratch + back_out - BLOCK + 1, values + back_right - BLOCK + 1);
            back_right -= BLOCK;
            back_done = true;
        }

        if (!front_done && !back_done) {
            for (Index k = 0; k < BLOCK; ++k) {
                take_front(values, front_left, front_right, scratch, front_out);
                take_back(values, back_left, back_right, scratch, back_out);
            }
            continue;
        }
        if (front_done) {
            front_out += BLOCK;
        } else {
            for (Index k = 0; k < BLOCK; ++k) {
                take_front(values, front_left, front_right, scratch, front_out);
            }
        }
        if (back_done) {
            back_out -= BLOCK;
        } else {
            for (Index k = 0; k < BLOCK; ++k) {
                take_back(values, back_left, back_right, scratch, back_out);
            }
        }
    }
    merge_steps(values, scratch, count, steps, front_left, front_right, front_out, back_left,
                back_right, back_out);
}

// The prefix in order, ascending or (opposite) descending: blocks of elements compared
// with no branch, looked at once a block, then one by one where the order breaks.
template <bool OPPOSITE>
Index ascending_prefix(const Int32* values, Index count)
{
    constexpr Index LOOK = 32;
    Index i = 1;
    for (; i + LOOK <= count; i += LOOK) {
        unsigned breaks = 0;
        for (Index k = i; k < i + LOOK; ++k) {
            breaks |= static_cast<unsigned>(OPPOSITE ? values[k - 1] < values[k]
                                                     : values[k] < values[k - 1]);
        }
        if (breaks != 0) {
            break;
        }
    }
    while (i < count && !(OPPOSITE ? values[i - 1] < values[i] : values[i] < values[i - 1])) {
        ++i;
    }
    return i;
}

inline Index in_order(const Int32* values, Index count, bool opposite)
{
    return opposite ? ascending_prefix<true>(values, count)
                    : ascending_prefix<false>(values, count);
}

inline void extremes(const Int32* values, Index count, Int32* first, Int32* last)
{
    Int32 lowest = values[0];
    Int32 highest = values[0];
    for (Index i = 1; i < count; ++i) {
        lowest = std::min(lowest, values[i]);
        highest = std::max(highest, values[i]);
    }
    *first = lowest;
    *last = highest;
}

constexpr MergeKernel<Int32> scalar_kernel_of()
{
    MergeKernel<Int32> kernel{};
    kernel.short_range = SHORT_RANGE;
    kernel.sort_short = sort_short;
    kernel.merge_halves = merge_halves;
    kernel.exact = nullptr;  // integers: the merges are always exact
    kernel.in_order = in_order;
    kernel.extremes = extremes;
    kernel.bucket_min = BUCKET_MIN;
    kernel.parallel_bucket_min = PARALLEL_BUCKET_MIN<Int32>;
    return kernel;
}

inline constexpr MergeKernel<Int32> SCALAR_KERNEL = scalar_kernel_of();

}  // namespace scalar

MSORT_COMPILED const MergeKernel<Int32>& scalar_int32_kernel() { return scalar::SCALAR_KERNEL; }

}  // namespace merge_sort_detail
