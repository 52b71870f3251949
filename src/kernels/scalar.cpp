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

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "paths.h"

namespace merge_sort_detail {

namespace {

// Tuning: ranges up to SHORT_RANGE elements are sorted whole.
constexpr Index SHORT_RANGE = 16;

// Merges in[0 .. left_count) and in[left_count .. count) into out[0 .. count), for
// halves as the recursion makes them: the library's merge from both ends
// (detail/plain_merges.h), which moves ordered stretches 8 elements at a time.
// Integers are a strict weak order, so its two chains always meet.
inline void merge_halves(const Int32* in, Int32* out, Index left_count, Index count)
{
    msort::detail::merge_from_both_ends(in, out, left_count, count, InOrder<Order::ascending>{});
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
            merge_halves(values, scratch, LEFT, COUNT);
        } else {
            merge_halves(scratch, values, LEFT, COUNT);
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

void sort_short(Int32* values, Int32* scratch, Index count, Int32* out)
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
            merge_halves(halves, out, left_count, count);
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

constexpr MergeKernel<Int32> SCALAR_KERNEL{SHORT_RANGE, sort_short, merge_halves, nullptr};

// int32 ascending only.
template <typename T>
constexpr KernelPair<T> pair_of()
{
    if constexpr (std::is_same_v<T, Int32>) {
        return {&SCALAR_KERNEL, nullptr};
    } else {
        return {nullptr, nullptr};
    }
}

template <typename... T>
constexpr KernelSet kernels_of(msort::detail::TypeList<T...> /*list*/)
{
    return KernelSet{{pair_of<T>()...}};
}

constexpr KernelSet KERNELS = kernels_of(msort::detail::NumberTypes{});

}  // namespace

const KernelSet* scalar_kernels() { return &KERNELS; }

const MergeKernel<Int32>& scalar_kernel() { return SCALAR_KERNEL; }

}  // namespace merge_sort_detail
