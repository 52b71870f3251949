#ifndef SRC_RUNS_H
#define SRC_RUNS_H

// Input in a few long runs (a sawtooth, sorted runs one after another, up then down) merged
// as its runs stand, not cut at the centre: one read finds the runs (each kernel's
// in_order, a register at a time), a run in the opposite order is reversed where it lies,
// and the runs are merged pairwise, level by level, between the values and the scratch:
// log2(runs) merges of the whole array, where the recursion would copy each run down to
// its short ranges and back up, level by level. Equal values that the kernels take are the
// same bytes, so neither the reversal of a run with ties nor the merges' order of ties can
// be seen.

#include <algorithm>
#include <utility>

#include "number_steps.h"

namespace merge_sort_detail::runs {

// From this size, with at most MOST_RUNS runs (at least count / MOST_RUNS values a run on
// average); past that, or below it, the caller sorts as before, the values the same
// (runs reversed, perhaps) but unsorted.
inline constexpr Index RUNS_MIN = Index{1} << 14;
inline constexpr int MOST_RUNS = 128;

// Merges the adjacent runs in[0 .. left_count) and in[left_count .. count), each in ORDER,
// into out[0 .. count): two halves on the kernel; runs of other lengths a block at a time.
template <Order ORDER, typename T>
void merge_adjacent(const MergeKernel<T>& kernel, const T* in, Index left_count, Index count,
                    T* out)
{
    const Index right_count = count - left_count;
    if (left_count == msort::detail::left_half(count) ||
        !before<ORDER>(in[left_count], in[left_count - 1]) || before<ORDER>(in[count - 1], in[0])) {
        merge_with<ORDER>(kernel, in, out, left_count, count);  // its cheap cases, or halves
    } else {
        merge_runs_in_blocks<ORDER>(kernel, in, left_count, in + left_count, right_count, out);
    }
}

// Sorts values[0 .. count) by merging its runs, scratch[0 .. count) as working space; false
// where the array is too short or holds more than MOST_RUNS runs.
template <Order ORDER, typename T>
bool sort_in_runs(const MergeKernel<T>& kernel, T* values, T* scratch, Index count)
{
    if (count < RUNS_MIN) {
        return false;
    }
    // Where each run ends; a run in the opposite order, longer than the one in order from
    // the same place, reversed.
    Index ends[MOST_RUNS];
    int runs = 0;
    for (Index at = 0; at < count;) {
        if (runs == MOST_RUNS) {
            return false;
        }
        Index length = kernel.in_order(values + at, count - at, false);
        if (length < count - at) {
            const Index falling = kernel.in_order(values + at, count - at, true);
            if (falling > length) {
                std::reverse(values + at, values + at + falling);
                length = falling;
            }
        }
        at += length;
        ends[runs++] = at;
    }
    // Pairs of neighbouring runs merged into the other array, a run left over copied, until
    // one run is left.
    T* in = values;
    T* out = scratch;
    while (runs > 1) {
        int merged = 0;
        for (int run = 0; run < runs; run += 2) {
            const Index first = run == 0 ? 0 : ends[run - 1];
            if (run + 1 < runs) {
                merge_adjacent<ORDER>(kernel, in + first, ends[run] - first, ends[run + 1] - first,
                                      out + first);
                ends[merged++] = ends[run + 1];
            } else {
                copy_values(out + first, in + first, ends[run] - first);
                ends[merged++] = ends[run];
            }
        }
        runs = merged;
        std::swap(in, out);
    }
    if (in != values) {
        copy_values(values, in, count);
    }
    return true;
}

}  // namespace merge_sort_detail::runs

#endif
