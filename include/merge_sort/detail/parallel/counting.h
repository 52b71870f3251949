#ifndef MERGE_SORT_DETAIL_PARALLEL_COUNTING_H
#define MERGE_SORT_DETAIL_PARALLEL_COUNTING_H

// 8- and 16-bit integers counted on several threads: the passes of the sequential
// counting sort (../counting.h), each run over chunks, a few per thread. Each pass over the values
// is a phase (phases.h) whose tasks are the chunks: each chunk's counts are taken on their own,
// then one task sums them into where each chunk's share of each value (8 bits) or digit (16 bits)
// begins, and each chunk is written or scattered by whichever thread takes it. Equal integers
// cannot be told apart, so the bytes are the sequential sort's.
// - 8 bits: count, sum, write (each chunk writes its own stretch of the output);
// - 16 bits: count the low digit, sum, scatter into the scratch by it; count the high
//   digit of the scratch's chunks, sum, scatter back by it.
// Part of the parallel layer (parallel_sort.h).

#include <algorithm>
#include <cstddef>
#include <vector>

#include "../config.h"
#include "../counting.h"
#include "phases.h"
#include "policies.h"
#include "tuning.h"

namespace msort::detail {

// The phases (phases.h), one after another: 8 bits count, sum and write; 16 bits count,
// sum and scatter by the low digit into the scratch, then the same by the high digit back.
enum class CountingPhase : Index { count, sum, place, count_high, sum_high, place_high };

template <typename T>
class CountingWork {
public:
    static constexpr Index VALUES = 256;  // of a digit

    // values[0 .. count), and for 16 bits scratch[0 .. count); the order is
    // descending's where `descending`.
    CountingWork(T* values, T* scratch, Index count, bool descending)
        : values_(values), scratch_(scratch), count_(count), mask_(order_mask<T>(descending))
    {
    }

    Index prepare(Index threads)
    {
        chunks_ = std::max<Index>(1, std::min(threads * CHUNKS_PER_THREAD, count_ / VALUES));
        counts_.assign(static_cast<std::size_t>(chunks_), DigitCounts{});
        totals_ = DigitCounts{};
        const CountingPhase last =
            sizeof(T) == 1 ? CountingPhase::place : CountingPhase::place_high;
        return static_cast<Index>(last) + 1;
    }

    // The sums are one task; the other phases a task a chunk.
    [[nodiscard]] Index tasks_in(Index phase) const
    {
        const auto named = static_cast<CountingPhase>(phase);
        return named == CountingPhase::sum || named == CountingPhase::sum_high ? 1 : chunks_;
    }

    void run_task(Index phase, Index chunk)
    {
        if constexpr (sizeof(T) == 1) {
            run_8(phase, chunk);
        } else {
            run_16(phase, chunk);
        }
    }

private:
    [[nodiscard]] Index first_of(Index chunk) const { return count_ * chunk / chunks_; }
    DigitCounts& counts_of(Index chunk) { return counts_[static_cast<std::size_t>(chunk)]; }

    // A chunk's counts of one digit (shift 0 or 8) of `from`.
    void count(const T* from, Index chunk, unsigned shift)
    {
        DigitCounts& counts = counts_of(chunk);
        counts.fill(0);
        count_digit<T>(from, first_of(chunk), first_of(chunk + 1), counts, mask_, shift);
    }

    // The chunks' counts made where each chunk's share of each digit begins (the
    // totals kept), chunk by chunk within a digit, digit after digit.
    void sum()
    {
        Index start = 0;
        for (Index digit = 0; digit < VALUES; ++digit) {
            Index total = 0;
            for (Index chunk = 0; chunk < chunks_; ++chunk) {
                Index& at = counts_of(chunk)[static_cast<std::size_t>(digit)];
                const Index counted = at;
                at = start;
                start += counted;
                total += counted;
            }
            totals_[static_cast<std::size_t>(digit)] = total;
        }
    }

    void scatter(const T* from, T* to, Index chunk, unsigned shift)
    {
        scatter_digit<T>(from, to, first_of(chunk), first_of(chunk + 1), counts_of(chunk), mask_,
                         shift);
    }

    void run_8(Index phase, Index chunk)
    {
        if (static_cast<CountingPhase>(phase) == CountingPhase::count) {
            count(values_, chunk, 0);
        } else if (static_cast<CountingPhase>(phase) == CountingPhase::sum) {
            sum();
        } else {
            // The chunk's stretch of the output.
            write_counted<T>(values_, totals_, mask_, first_of(chunk), first_of(chunk + 1));
        }
    }

    // A digit that every value shares is scattered on all the same (a stable copy).
    void run_16(Index phase, Index chunk)
    {
        switch (static_cast<CountingPhase>(phase)) {
        case CountingPhase::count: count(values_, chunk, 0); break;
        case CountingPhase::sum: sum(); break;
        case CountingPhase::place: scatter(values_, scratch_, chunk, 0); break;
        case CountingPhase::count_high: count(scratch_, chunk, 8); break;
        case CountingPhase::sum_high: sum(); break;
        case CountingPhase::place_high: scatter(scratch_, values_, chunk, 8); break;
        }
    }

    T* values_;
    T* scratch_;
    Index count_;
    unsigned mask_;
    Index chunks_ = 1;
    std::vector<DigitCounts> counts_;  // a chunk's
    DigitCounts totals_{};
};

// Sorts values[0 .. count) by counting on the policy's threads, at most one per
// COUNTED_PER_THREAD elements (scratch[0 .. count) is working space for 16 bits; 8 bits
// leave it untouched); false, having touched nothing, where the counts' memory cannot be
// had.
template <typename T, typename Policy>
bool count_on_threads(T* values, T* scratch, Index count, bool descending, const Policy& policy)
{
    CountingWork<T> work(values, scratch, count, descending);
    Phases<CountingWork<T>> phases(work, trace_of(policy));
    const Index wanted = std::max<Index>(
        1, std::min(static_cast<Index>(threads_of(policy)), count / COUNTED_PER_THREAD));
    return phases.run(wanted, startable_of(policy));
}

}  // namespace msort::detail

#endif
