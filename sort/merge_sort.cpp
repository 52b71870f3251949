// A top-down merge sort: each range is split at its center, both halves are sorted, then
// merged into scratch and copied back. Every merge leaves the merged run in both arrays.
//
// The recursion is the plain one, down to single elements. The speed is in how each
// merge gets its result:
// - runs already in order, or the right run wholly before the left, need only copies;
// - otherwise both ends of the output are produced at once, the smallest elements from
//   the front and the largest from the back: two independent chains of work for the
//   processor, and, because the two halves differ in length by at most one, neither chain
//   can run off its runs, so the loop has no bound checks;
// - each step picks its element with a conditional move instead of a branch, since on
//   random data any branch on the comparison is mispredicted half the time;
// - long merges move ordered stretches of one run whole, a block at a time;
// - the merges of short ranges are unrolled, their lengths known at compile time;
// - copies between the two arrays avoid a placement at which memcpy is very slow.

#include "merge_sort.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "merge_sort_detail.h"

namespace {

using Value = std::int32_t;
using Index = std::ptrdiff_t;

// Copies from the last element down, 32 bytes at a time.
void copy_backward(Value* to, const Value* from, Index count)
{
    constexpr Index PIECE = 4;  // 16 bytes
    Index i = count;
    for (; i >= 2 * PIECE; i -= 2 * PIECE) {
        Value upper[PIECE];
        Value lower[PIECE];
        std::memcpy(upper, from + i - PIECE, sizeof upper);
        std::memcpy(lower, from + i - 2 * PIECE, sizeof lower);
        std::memcpy(to + i - PIECE, upper, sizeof upper);
        std::memcpy(to + i - 2 * PIECE, lower, sizeof lower);
    }
    for (; i > 0; --i) {
        to[i - 1] = from[i - 1];
    }
}

// Copies between the two arrays. Some memcpy implementations crawl, ten times slower or
// worse, when the destination lies a few bytes past the source modulo 4 KiB: the loads
// falsely wait on the stores just made. Copying from the end down does not meet that.
void copy_values(Value* to, const Value* from, std::int32_t count)
{
    constexpr std::uintptr_t PAGE_BYTES = 4096;
    constexpr std::uintptr_t NEAR_BYTES = 64;
    constexpr std::int32_t LONG_COPY = 512;  // 2 KiB: shorter copies are not affected
    const std::uintptr_t phase =
        (reinterpret_cast<std::uintptr_t>(to) - reinterpret_cast<std::uintptr_t>(from)) %
        PAGE_BYTES;
    if (count >= LONG_COPY && phase != 0 && phase < NEAR_BYTES) {
        copy_backward(to, from, count);
        return;
    }
    std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(Value));
}

// One step from the front: the smaller head goes out; on a tie, the left run's. The
// comparison, taken once as 0 or 1, picks the element with a conditional move and
// advances both indices by arithmetic: no branch.
inline void take_front(const Value* values, Index& left, Index& right, Value* out, Index& at)
{
    const Value a = values[left];
    const Value b = values[right];
    const auto right_first = static_cast<Index>(b < a);
    out[at++] = right_first != 0 ? b : a;
    right += right_first;
    left += 1 - right_first;
}

// One step from the back: the larger tail goes out; on a tie, the right run's, which
// comes later in a stable merge.
inline void take_back(const Value* values, Index& left, Index& right, Value* out, Index& at)
{
    const Value a = values[left];
    const Value b = values[right];
    const auto left_last = static_cast<Index>(b < a);
    out[at--] = left_last != 0 ? a : b;
    left -= left_last;
    right -= 1 - left_last;
}

// Finishes a merge from both ends: `steps` more steps for each chain from the positions
// given, then, for an odd count, the one element left over.
inline void merge_steps(const Value* values, Value* scratch, Index count, Index steps,
                        Index front_left, Index front_right, Index front_out, Index back_left,
                        Index back_right, Index back_out)
{
    for (; steps > 0; --steps) {
        take_front(values, front_left, front_right, scratch, front_out);
        take_back(values, back_left, back_right, scratch, back_out);
    }
    // An odd count leaves one element, in whichever run still holds one.
    if (count % 2 != 0) {
        scratch[front_out] = front_left <= back_left ? values[front_left] : values[front_right];
    }
}

// Merges values[0 .. left_count) and values[left_count .. count) into scratch[0 .. count),
// for runs whose lengths differ by at most one. The front takes the count / 2 smallest
// and the back the count / 2 largest. Neither run is shorter than count / 2, so each
// chain can empty a run only with its last step.
inline void merge_from_both_ends(const Value* values, Value* scratch, Index left_count, Index count)
{
    merge_steps(values, scratch, count, count / 2, 0, left_count, 0, left_count - 1, count - 1,
                count - 1);
}

// The sort of a short range, its length known at compile time: the same halving and
// merges as for any range, each merge unrolled and its copy back a fixed-size move.
template <Index COUNT>
inline void sort_fixed(Value* values, Value* scratch)
{
    if constexpr (COUNT >= 2) {
        constexpr Index LEFT = (COUNT + 1) / 2;
        sort_fixed<LEFT>(values, scratch);
        sort_fixed<COUNT - LEFT>(values + LEFT, scratch + LEFT);
        merge_from_both_ends(values, scratch, LEFT, COUNT);
        std::memcpy(values, scratch, COUNT * sizeof(Value));
    }
}

// Ranges up to this long are sorted by sort_fixed.
constexpr Index SHORT_RANGE = 8;

// Whether values[0 .. count) ascend, or strictly descend, tested with one branch.
inline bool ascending(const Value* values, Index count)
{
    bool in_order = true;
    for (Index i = 1; i < count; ++i) {
        in_order &= values[i - 1] <= values[i];
    }
    return in_order;
}

inline bool strictly_descending(const Value* values, Index count)
{
    bool reversed = true;
    for (Index i = 1; i < count; ++i) {
        reversed &= values[i - 1] > values[i];
    }
    return reversed;
}

void sort_short(Value* values, Value* scratch, Index count)
{
    // Ordered input takes the cheap path of every merge in the range at once: in order,
    // each merge only copies its run to scratch; strictly descending, each one swaps its
    // two runs, and together they reverse the range.
    if (ascending(values, count)) {
        copy_values(scratch, values, static_cast<std::int32_t>(count));
        return;
    }
    if (strictly_descending(values, count)) {
        for (Index i = 0; i < count; ++i) {
            scratch[i] = values[count - 1 - i];
        }
        copy_values(values, scratch, static_cast<std::int32_t>(count));
        return;
    }
    // Two elements are always one or the other; the cases below cover the rest.
    static_assert(SHORT_RANGE == 8, "a case for every length up to SHORT_RANGE");
    switch (count) {
    case 3: sort_fixed<3>(values, scratch); break;
    case 4: sort_fixed<4>(values, scratch); break;
    case 5: sort_fixed<5>(values, scratch); break;
    case 6: sort_fixed<6>(values, scratch); break;
    case 7: sort_fixed<7>(values, scratch); break;
    case 8: sort_fixed<8>(values, scratch); break;
    default: break;
    }
}

// The length of the stretches that a long merge moves whole.
constexpr Index BLOCK = 8;

// The long merge: from both ends, as merge_from_both_ends, but BLOCK elements at a time.
// Before each block a chain looks whether the next BLOCK elements of one run all come
// before the other run's head (from the back: after its tail); if so they are moved as
// they are, with no comparison each. Ordered stretches, long in nearly sorted input and
// in input with few distinct values, then cost a copy; on random input the look is
// nearly always "no", a well-predicted branch.
void merge_long(const Value* values, Value* scratch, Index left_count, Index count)
{
    Index front_left = 0;
    Index front_right = left_count;
    Index front_out = 0;
    Index back_left = left_count - 1;
    Index back_right = count - 1;
    Index back_out = count - 1;
    Index steps = count / 2;  // for each chain
    const auto move_block = [](Value* to, const Value* from) {
        std::memcpy(to, from, BLOCK * sizeof(Value));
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

// Merges runs of any lengths, checking both bounds on every step.
void merge_with_bounds(const Value* values, Value* scratch, std::int32_t left_count,
                       std::int32_t count)
{
    Index left = 0;
    Index right = left_count;
    Index out = 0;
    while (left < left_count && right < count) {
        take_front(values, left, right, scratch, out);
    }
    copy_values(scratch + out, values + left, static_cast<std::int32_t>(left_count - left));
    out += left_count - left;
    copy_values(scratch + out, values + right, static_cast<std::int32_t>(count - right));
}

}  // namespace

namespace merge_sort_detail {

void merge_runs(std::int32_t* values, std::int32_t* scratch, std::int32_t left_pos,
                std::int32_t right_pos, std::int32_t right_end)
{
    Value* const v = values + left_pos;
    Value* const s = scratch + left_pos;
    const std::int32_t count = right_end - left_pos + 1;
    const std::int32_t left_count = right_pos - left_pos;
    const std::int32_t right_count = count - left_count;

    if (left_count == 0 || right_count == 0 || left_count - right_count > 1 ||
        right_count - left_count > 1) {
        // Not two halves of a range, as the sort makes them: the plain merge.
        merge_with_bounds(v, s, left_count, count);
    } else if (v[left_count - 1] <= v[left_count]) {
        // Already in order: the merged run is the input as it stands.
        copy_values(s, v, count);
        return;
    } else if (v[count - 1] < v[0]) {
        // The right run wholly before the left: the merge is a swap of the two.
        copy_values(s, v + left_count, right_count);
        copy_values(s + right_count, v, left_count);
    } else {
        merge_long(v, s, left_count, count);
    }
    copy_values(v, s, count);
}

void merge_sort_range(std::int32_t* values, std::int32_t* scratch, std::int32_t left,
                      std::int32_t right)
{
    if (left >= right) {
        return;
    }
    if (right - left < SHORT_RANGE) {
        sort_short(values + left, scratch + left, right - left + 1);
        return;
    }
    // Same as (left + right) / 2 for every valid range, without the overflow.
    const std::int32_t center = left + (right - left) / 2;
    merge_sort_range(values, scratch, left, center);
    merge_sort_range(values, scratch, center + 1, right);
    merge_runs(values, scratch, left, center + 1, right);
}

}  // namespace merge_sort_detail

void merge_sort(std::int32_t* values, std::int32_t* scratch, std::int32_t count)
{
    // Checked here because count - 1 would overflow for the most negative count.
    if (count < 2) {
        return;
    }
    merge_sort_detail::merge_sort_range(values, scratch, 0, count - 1);
}
