#ifndef SRC_PARALLEL_BUCKETS_H
#define SRC_PARALLEL_BUCKETS_H

// The bucket pass (bucket_pass.h) on the threads, for large number arrays in the parallel
// forms: in place of the merge levels above the parts, each of which is a pass through
// memory, two passes shared by the threads (the buckets' counts, the scatter into the
// scratch), then the buckets, each small enough for the inner caches, sorted on the kernel
// from the scratch back into the values, taken in turn by the threads. Each thread counts
// and scatters a chunk of its own, into counts and places of its own, so no two write the
// same place.
//
// The buckets' bounds come from a sample of the keys, read on the caller's thread before
// any other starts: keys below the sample's range go to the first bucket, keys above it to
// the last, which keeps the buckets in the keys' order and an outlier from stretching the
// range. Where the sample shows a bucket of several keys holding more than half a thread's
// share (keys clustered at small magnitudes, a few values far apart), it would hold the
// others up: the pass is declined, nothing read but the sample, and the merges sort the
// array. Floating point is spread linearly in the value (not by its bits, whose top ones
// are the exponent's), and declined after the counts, nothing written, where a NaN or zeros
// of both signs are among the values, which the kernels do not take. A large bucket of one
// key (few distinct values) costs a copy: large buckets are copied back in pieces, by all
// the threads, which find each piece's range on the way; one that holds more than one key
// after all is then sorted by the caller on all the threads.
// Part of the parallel sort of the number types (parallel_entries.cpp).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <type_traits>
#include <vector>

#include <merge_sort/detail/float_mode.h>
#include <merge_sort/detail/parallel/phases.h>
#include <merge_sort/detail/parallel/policies.h>
#include <merge_sort/detail/parallel/steps.h>
#include "bucket_pass.h"
#include "sample_places.h"

namespace merge_sort_detail::parallel_buckets {

using buckets::Key;
using msort::detail::CHUNKS_PER_THREAD;
using msort::detail::to_ordered_bits;

// Keys in the sample, spread over the array (sample_places.h).
constexpr std::size_t SAMPLE = 1024;

// The work of the phases (detail/parallel/phases.h), one after another.
enum class Phase : Index {
    count,    // each chunk's counts
    plan,     // the buckets' places and the tasks of Phase::finish (one task)
    scatter,  // each chunk's scatter
    finish,   // each bucket's sort, or each piece of a large bucket copied back
};

template <Order ORDER, typename T>
class BucketWork {
    using K = Key<T>;
    static constexpr std::size_t BUCKETS = std::size_t{1} << buckets::BUCKET_BITS<T>;

public:
    // kinds: for floating point, what among values keeps the kernels from them
    // (detail/number_entries.h); null for integers.
    BucketWork(const MergeKernel<T>& kernel, unsigned (*kinds)(const T*, Index), T* values,
               T* scratch, Index count, msort::detail::ParallelTrace* trace)
        : kernel_(kernel),
          kinds_of_(kinds),
          values_(values),
          scratch_(scratch),
          count_(count),
          trace_(trace)
    {
    }

    // Whether the pass sorted the array (but for the large buckets handed back); false,
    // having written nothing, where floating-point values turned out to hold what the
    // kernels do not take.
    [[nodiscard]] bool taken() const { return !declined_; }

    // Reads the sample and sets the buckets' bounds from it; false, having written
    // nothing, where a bucket of several of its keys would hold more than half the share
    // of one of `threads` threads, or where it holds one key throughout (the merges then
    // find any order already there).
    bool plan_from_sample(Index threads)
    {
        std::vector<T> sample(SAMPLE);
        const Index stride = count_ / static_cast<Index>(SAMPLE);
        for (std::size_t k = 0; k < SAMPLE; ++k) {
            sample[k] = values_[sample_place(static_cast<int>(k), stride)];
            if constexpr (std::is_floating_point_v<T>) {
                if (std::isnan(sample[k])) {
                    return false;  // which the kernels do not take
                }
            }
        }
        const auto key = [](T value) { return to_ordered_bits<ORDER>(value); };
        std::sort(sample.begin(), sample.end(), [&](T a, T b) { return key(a) < key(b); });
        // The bounds from the finite values: infinities go to the edge buckets.
        auto first_finite = sample.begin();
        auto last_finite = sample.end() - 1;
        if constexpr (std::is_floating_point_v<T>) {
            while (first_finite < last_finite && !std::isfinite(*first_finite)) {
                ++first_finite;
            }
            while (last_finite > first_finite && !std::isfinite(*last_finite)) {
                --last_finite;
            }
        }
        if (key(*first_finite) == key(*last_finite) || !set_bounds(*first_finite, *last_finite)) {
            return false;
        }
        const auto largest = static_cast<std::ptrdiff_t>(SAMPLE) / (2 * threads);
        for (auto first = sample.begin(); first != sample.end();) {
            const std::size_t bucket = bucket_of(*first);
            const auto end = std::find_if(first, sample.end(),
                                          [&](T value) { return bucket_of(value) != bucket; });
            if (end - first > largest && key(*first) != key(*(end - 1))) {
                return false;
            }
            first = end;
        }
        return true;
    }

    Index prepare(Index threads)
    {
        threads_ = threads;
        chunks_ = std::max<Index>(
            1, std::min(threads * CHUNKS_PER_THREAD, count_ / msort::detail::LEAST_PER_THREAD));
        places_.assign(static_cast<std::size_t>(chunks_) * BUCKETS, 0);
        kinds_.assign(static_cast<std::size_t>(chunks_), 0);
        // Every bucket, and the pieces of the large ones: at most threads * CHUNKS_PER_THREAD
        // + 1 pieces of the whole, and one more for each large bucket (fewer than
        // 2 * threads + 1 of them), less the large buckets themselves; reserved, so that
        // no task allocates.
        tasks_.reserve(BUCKETS + static_cast<std::size_t>((threads * (CHUNKS_PER_THREAD + 2)) + 2));
        larges_.reserve(static_cast<std::size_t>((2 * threads) + 1));
        return static_cast<Index>(Phase::finish) + 1;
    }

    [[nodiscard]] Index tasks_in(Index phase) const
    {
        switch (static_cast<Phase>(phase)) {
        case Phase::plan: return 1;
        case Phase::finish: return std::max<Index>(1, static_cast<Index>(tasks_.size()));
        default: return chunks_;
        }
    }

    void run_task(Index phase, Index task)
    {
        const auto index = static_cast<std::size_t>(task);
        switch (static_cast<Phase>(phase)) {
        case Phase::count: count(index); break;
        case Phase::plan:
            if (exact()) {
                plan_buckets();
            } else {
                declined_ = true;
            }
            break;
        case Phase::scatter:
            if (!declined_) {
                scatter(index);
            }
            break;
        case Phase::finish:
            if (index < tasks_.size()) {
                finish(tasks_[index]);
            }
            break;
        }
    }

    // Calls sort(first, size) for each large bucket, values[first .. first + size), that
    // holds more than one key, after the run.
    template <typename Sort>
    void for_each_large_unsorted(const Sort& sort) const
    {
        for (const Large& large : larges_) {
            K low = tasks_[large.first_task].low;
            K high = tasks_[large.first_task].high;
            for (std::size_t t = large.first_task + 1; t < large.end_task; ++t) {
                low = std::min(low, tasks_[t].low);
                high = std::max(high, tasks_[t].high);
            }
            if (low != high) {
                sort(large.first, large.size);
            }
        }
    }

private:
    // A task of Phase::finish: a bucket to sort, or a piece of a large one to copy back (and the
    // range of its keys, found on the way).
    struct Task {
        Index first;
        Index size;
        bool piece;
        K low;
        K high;
    };
    struct Large {
        Index first;
        Index size;
        std::size_t first_task;
        std::size_t end_task;
    };

    [[nodiscard]] Index chunk_first(std::size_t chunk) const
    {
        const auto c = static_cast<Index>(chunk);
        return ((count_ / chunks_) * c) + ((count_ % chunks_) * c / chunks_);
    }

    // The buckets' bounds from the first and the last of the sample in ORDER: integers by
    // their keys' top bits over that range; floating point linearly in the value, which
    // spreads evenly what is spread evenly over the sample's range (the top bits would
    // crowd most values into the few buckets of the largest exponents). False where the
    // range is no finite, nonzero width.
    bool set_bounds(T first, T last)
    {
        if constexpr (std::is_floating_point_v<T>) {
            return linear_.set(first, last);
        } else {
            low_ = to_ordered_bits<ORDER>(first);
            shift_ = buckets::shift_for<T>(low_, to_ordered_bits<ORDER>(last));
        }
        return true;
    }

    // The value's bucket, the first and the last taking the values beyond the sample's
    // range. Both ways the bucket never decreases along ORDER (a rounded difference and
    // product never do), so the buckets follow each other in ORDER.
    [[nodiscard]] std::size_t bucket_of(T value) const
    {
        if constexpr (std::is_floating_point_v<T>) {
            return linear_.bucket_of(value);
        } else {
            const K key = to_ordered_bits<ORDER>(value);
            if (key < low_) {
                return 0;
            }
            return std::min(static_cast<std::size_t>((key - low_) >> shift_), BUCKETS - 1);
        }
    }

    // Whether the kernels take the values: always for integers; for floating point, no NaN
    // and not zeros of both signs among them, from each chunk's kinds.
    [[nodiscard]] bool exact() const
    {
        unsigned kinds = 0;
        for (const unsigned chunk : kinds_) {
            kinds |= chunk;
        }
        return msort::detail::kernels_exact_for(kinds);
    }

    // Each chunk's count of each bucket, in places_[chunk * BUCKETS + bucket], and its kinds.
    void count(std::size_t chunk)
    {
        Index* const counts = places_.data() + (chunk * BUCKETS);
        const Index last = chunk_first(chunk + 1);
        if (kinds_of_ != nullptr) {
            kinds_[chunk] = kinds_of_(values_ + chunk_first(chunk), last - chunk_first(chunk));
        }
        for (Index i = chunk_first(chunk); i < last; ++i) {
            ++counts[bucket_of(values_[i])];
        }
    }

    // The counts become each chunk's first place in each bucket (the buckets in order, and
    // within a bucket the chunks in order), and the buckets the tasks of Phase::finish: a bucket
    // of more than half a thread's share, in pieces to copy back.
    void plan_buckets()
    {
        const Index largest = count_ / (2 * threads_);
        const Index piece = std::max<Index>(1, count_ / (threads_ * CHUNKS_PER_THREAD));
        Index place = 0;
        for (std::size_t bucket = 0; bucket < BUCKETS; ++bucket) {
            const Index first = place;
            for (std::size_t chunk = 0; chunk < static_cast<std::size_t>(chunks_); ++chunk) {
                Index& at = places_[(chunk * BUCKETS) + bucket];
                const Index size = at;
                at = place;
                place += size;
            }
            const Index size = place - first;
            if (size <= largest) {
                if (size > 0) {
                    tasks_.push_back(Task{first, size, false, K{}, K{}});
                }
                continue;
            }
            const std::size_t first_task = tasks_.size();
            for (Index at = first; at < place; at += piece) {
                tasks_.push_back(Task{at, std::min(piece, place - at), true, K{}, K{}});
            }
            larges_.push_back(Large{first, size, first_task, tasks_.size()});
        }
    }

    void scatter(std::size_t chunk)
    {
        Index* const places = places_.data() + (chunk * BUCKETS);
        const Index last = chunk_first(chunk + 1);
        for (Index i = chunk_first(chunk); i < last; ++i) {
            scratch_[places[bucket_of(values_[i])]++] = values_[i];
        }
    }

    void finish(Task& task)
    {
        if (task.piece) {
            copy_values(values_ + task.first, scratch_ + task.first, task.size);
            T first{};
            T last{};
            kernel_.extremes(values_ + task.first, task.size, &first, &last);
            task.low = to_ordered_bits<ORDER>(first);
            task.high = to_ordered_bits<ORDER>(last);
            return;
        }
        msort::detail::count_step(trace_, msort::detail::Step::kernel);
        buckets::sort_bucket<ORDER>(kernel_, values_, scratch_, task.first, task.size);
    }

    const MergeKernel<T>& kernel_;
    unsigned (*kinds_of_)(const T*, Index);
    T* values_;
    T* scratch_;
    Index count_;
    msort::detail::ParallelTrace* trace_;
    // The buckets' bounds (set_bounds): the integers' and the floating point's.
    K low_{};
    unsigned shift_ = 0;
    buckets::LinearSpread<ORDER, T> linear_{};
    // Each chunk's kinds, written in Phase::count.
    std::vector<unsigned> kinds_;
    bool declined_ = false;
    Index threads_ = 1;
    Index chunks_ = 1;
    // Each chunk's counts of the buckets, then its next place in each.
    std::vector<Index> places_;
    // Written by the one task of Phase::plan, read in the phases after it.
    std::vector<Task> tasks_;
    std::vector<Large> larges_;
};

// Whether the pass on the threads takes an array: from the kernel's parallel_bucket_min on
// (0: never); floating point only in the IEEE mode for denormals, as number_steps has it.
template <typename T>
bool takes_buckets_on_threads(const MergeKernel<T>* kernel, Index count)
{
    if constexpr (std::is_floating_point_v<T>) {
        if (!msort::detail::denormals_kept()) {
            return false;
        }
    }
    return kernel != nullptr && kernel->parallel_bucket_min > 0 &&
           count >= kernel->parallel_bucket_min;
}

// Sorts values[0 .. count) on the threads asked for through the buckets, scratch lent,
// but for the large buckets of more than one key, which sort(first, size) is then given,
// in the values; false, having written nothing, where the sample turns the pass down or
// its memory cannot be had.
template <Order ORDER, typename T, typename Sort>
bool sort_in_buckets_on_threads(const MergeKernel<T>& kernel, unsigned (*kinds)(const T*, Index),
                                T* values, T* scratch, Index count,
                                const msort::detail::ThreadsAsked& asked, const Sort& sort)
{
    const unsigned threads = asked.threads == 0 ? msort::detail::hardware_threads() : asked.threads;
    const Index wanted =
        std::max<Index>(1, std::min<Index>(threads, count / msort::detail::LEAST_PER_THREAD));
    BucketWork<ORDER, T> work(kernel, kinds, values, scratch, count, asked.trace);
    try {
        if (!work.plan_from_sample(wanted)) {
            return false;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    msort::detail::Phases<BucketWork<ORDER, T>> phases(work, asked.trace);
    if (!phases.run(wanted, asked.startable) || !work.taken()) {
        return false;
    }
    if (asked.trace != nullptr) {
        asked.trace->bucket_passes.fetch_add(1);
    }
    work.for_each_large_unsorted(sort);
    return true;
}

}  // namespace merge_sort_detail::parallel_buckets

#endif
