#ifndef SRC_STRAYS_H
#define SRC_STRAYS_H

// Input in long runs, looked at through a sample, and nearly sorted input sorted around its
// strays: one read sets aside the values that break the run in order (a value moved early
// or late), the strays are sorted on their own, and one merge puts them in their places.
// Equal values that the kernels take are the same bytes, so no order among them can be
// seen and the result is the stable sort's.

#include <cstddef>

#include "number_steps.h"
#include "sample_places.h"

namespace merge_sort_detail::strays {

// Of a sample of four neighbours at LOOKS places spread over the array (sample_places.h):
// how many rise (each in ORDER after the one before or tied with it) and how many fall. Of
// random values, a twelfth do either.
struct RunsLook {
    static constexpr int LOOKS = 64;
    int rising = 0;
    int falling = 0;
};

template <Order ORDER, typename T>
RunsLook look_at_runs(const T* values, Index count)
{
    RunsLook look;
    if (count < Index{4} * RunsLook::LOOKS) {
        return look;
    }
    const Index stride = (count - 4) / RunsLook::LOOKS;
    for (int i = 0; i < RunsLook::LOOKS; ++i) {
        const T* const at = values + sample_place(i, stride);
        look.rising +=
            static_cast<int>(!before<ORDER>(at[1], at[0]) && !before<ORDER>(at[2], at[1]) &&
                             !before<ORDER>(at[3], at[2]));
        look.falling +=
            static_cast<int>(!before<ORDER>(at[0], at[1]) && !before<ORDER>(at[1], at[2]) &&
                             !before<ORDER>(at[2], at[3]));
    }
    return look;
}

// From this size, where nearly all the sample rises.
inline constexpr Index STRAYS_MIN = Index{1} << 14;
// Strays, with the values taken back, beyond count / MOST_STRAYS: the merges sort instead.
inline constexpr Index MOST_STRAYS = 8;
// Strays set aside one after another before the last value kept is taken for the stray.
inline constexpr Index IN_A_ROW = 8;
// Values taken back beyond count / MOST_TAKEN_BACK: the merges sort instead. Each one
// costs IN_A_ROW values read again; a second run (two sorted runs one after the other)
// takes back one value after another, and this bounds the reads it costs to an eighth
// of the count.
inline constexpr Index MOST_TAKEN_BACK = 64;

// Merges the long run[0 .. run_count) with the few strays[0 .. stray_count), both in
// ORDER, into out: each stray's place in the run found by a galloping search from the last
// one's place, the stretch of the run before it copied whole. On ties the run's values come
// first.
template <Order ORDER, typename T>
void place_strays(const T* run, Index run_count, const T* strays, Index stray_count, T* out)
{
    Index from = 0;
    for (Index j = 0; j < stray_count; ++j) {
        const T stray = strays[j];
        // The first place at or after `from` whose value comes after the stray.
        Index low = from;
        Index step = 1;
        while (low + step <= run_count && !before<ORDER>(stray, run[low + step - 1])) {
            low += step;
            step *= 2;
        }
        Index high = low + step <= run_count ? low + step - 1 : run_count;
        while (low < high) {
            const Index middle = low + ((high - low) / 2);
            if (before<ORDER>(stray, run[middle])) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        copy_values(out, run + from, low - from);
        out += low - from;
        *out++ = stray;
        from = low;
    }
    copy_values(out, run + from, run_count - from);
}

// Sorts values[0 .. count) into ORDER around its strays, scratch[0 .. count) lent, where a
// sample shows the values nearly all in order; false, the values as they were, otherwise
// or where the strays are too many (the scratch then written).
template <Order ORDER, typename T>
bool sort_around_strays(const MergeKernel<T>& kernel, T* values, T* scratch, Index count)
{
    if (count < STRAYS_MIN || look_at_runs<ORDER>(values, count).rising < RunsLook::LOOKS * 7 / 8) {
        return false;
    }
    // The run kept grows from the scratch's start, the strays from its end, downwards. The
    // last value kept stays in a register: read back from memory, each step would wait for
    // the store before it.
    T* const kept = scratch;
    T* const strays_end = scratch + count;
    Index k = 1;
    Index s = 0;
    T last = values[0];
    kept[0] = last;
    Index in_a_row = 0;
    Index taken_back = 0;
    Index read_again_to = 0;  // the values up to here are read again after a take-back
    const Index most = count / MOST_STRAYS;
    const Index most_taken_back = count / MOST_TAKEN_BACK;
    for (Index i = 1; i < count; ++i) {
        const T value = values[i];
        if (!before<ORDER>(value, last)) {
            kept[k++] = value;
            last = value;
            in_a_row = 0;
            continue;
        }
        if (k == 1 || !before<ORDER>(value, kept[k - 2])) {
            // It fits after the value before the last kept one: that one is the stray (a
            // value moved early), and this takes its place.
            strays_end[-(++s)] = last;
            kept[k - 1] = value;
            last = value;
            in_a_row = 0;
        } else {
            strays_end[-(++s)] = value;
            if (++in_a_row >= IN_A_ROW && i > read_again_to) {
                // Strays in a row: the last kept value is more likely a value moved early.
                // It is set aside instead of the last IN_A_ROW, which are read again (once:
                // if they are strays again, they stay strays).
                s -= IN_A_ROW;
                read_again_to = i;
                i -= IN_A_ROW;
                strays_end[-(++s)] = last;
                last = kept[(--k) - 1];
                in_a_row = 0;
                if (++taken_back > most_taken_back) {
                    return false;  // a second run, not strays
                }
            }
        }
        if (s + taken_back > most) {
            return false;  // the values are still as they were: only the scratch was written
        }
    }
    // The strays sorted where they are, the values' same places lent (the values are all in
    // the scratch now), then placed in the run kept.
    if (s >= 2) {
        T* const lent = values;
        sort_values<ORDER>(kernel, strays_end - s, lent, 0, s);
    }
    place_strays<ORDER>(kept, k, strays_end - s, s, values);
    return true;
}

}  // namespace merge_sort_detail::strays

#endif
