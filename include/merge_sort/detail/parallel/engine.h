#ifndef MERGE_SORT_DETAIL_PARALLEL_ENGINE_H
#define MERGE_SORT_DETAIL_PARALLEL_ENGINE_H

// The parallel sort, from the layer's pieces: the plan read from the recursion (plan.h),
// run in phases on the threads (phases.h), each level of merges cut into pieces
// (split.h), the steps on the template merges or the number kernels (steps.h); and the
// policy forms, by the route (../route.h) that the sequential sort (../dispatch.h) reads too.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "../config.h"
#include "../dispatch.h"
#include "../number_entries.h"
#include "../recursion.h"
#include "../route.h"
#include "../scratch_buffer.h"
#include "../traits.h"
#include "counting.h"
#include "phases.h"
#include "plan.h"
#include "policies.h"
#include "split.h"
#include "steps.h"

namespace msort::detail {
inline namespace MSORT_LANGUAGE {

// One parallel sort of values[0 .. count): the plan read from the recursion
// (detail/parallel/plan.h), its steps run in phases on the threads (detail/parallel/phases.h):
// first the parts, then for each level of merges, from the parts up, its split points and its
// pieces (detail/parallel/split.h).
template <typename Steps>
class ParallelSort {
public:
    ParallelSort(Steps& steps, Index count, ParallelTrace* trace)
        : steps_(steps), count_(count), phases_(*this, trace)
    {
    }

    // False, having touched nothing, where the plan's memory cannot be had.
    bool run(unsigned wanted, unsigned startable)
    {
        if (!phases_.run(std::max<Index>(1, std::min<Index>(wanted, count_ / LEAST_PER_THREAD)),
                         startable)) {
            return false;
        }
        if (phases_.error()) {
            if constexpr (Steps::MAY_THROW) {
                put_back();
            }
            std::rethrow_exception(phases_.error());
        }
        return true;
    }

    // What the phases ask of the work (detail/parallel/phases.h): PARTS_PHASE sorts the
    // parts; then each level of merges, from the parts up, has a phase that finds its split
    // points and one that merges its pieces (splits_phase, pieces_phase).
    Index prepare(Index threads)
    {
        plan_ = plan_of(count_, threads);
        pieces_ = LevelPieces(count_, threads);
        steps_.plan(plan_);
        part_done_.assign(plan_.parts.size(), 0);
        done_at_.assign(pieces_.slots(plan_.parts.size()), -1);
        // The parts' phase, and two for each level.
        return 1 + (2 * static_cast<Index>(plan_.levels.size()));
    }

    [[nodiscard]] Index tasks_in(Index phase) const
    {
        if (phase == PARTS_PHASE) {
            return static_cast<Index>(plan_.parts.size());
        }
        const auto chunks = static_cast<Index>(pieces_.chunks());
        // Cut 0 is at 0: no split point to find. Every phase has a task, so that one
        // thread finishes it.
        return phase == splits_phase(level_of(phase)) ? std::max<Index>(chunks - 1, 1) : chunks;
    }

    void run_task(Index phase, Index task)
    {
        const auto index = static_cast<std::size_t>(task);
        if (phase == PARTS_PHASE) {
            if (phases_.attempt([&] { steps_.sort_part(plan_.parts[index], index); })) {
                part_done_[index] = 1;
            }
            return;
        }
        const Index level = level_of(phase);
        const std::vector<PlanRange>& ranges = plan_.levels[static_cast<std::size_t>(level)];
        if (phase == splits_phase(level)) {
            if (index + 1 < pieces_.chunks()) {
                pieces_.find_split(ranges, index + 1, [&](const PlanRange& range, Index k) {
                    return steps_.split(range, k);
                });
            }
            return;
        }
        pieces_.for_each_piece(ranges, index, [&](const Piece& piece) {
            if (phases_.stopping()) {
                return;
            }
            const PlanRange& range = ranges[piece.range];
            if (phases_.attempt([&] {
                    if (piece.whole) {
                        steps_.merge_whole(range);
                    } else {
                        steps_.merge_piece(range, piece);
                    }
                })) {
                done_at_[piece.slot] = level;
            }
        });
    }

private:
    static constexpr Index PARTS_PHASE = 0;
    static Index splits_phase(Index level) { return (2 * level) + 1; }
    static Index pieces_phase(Index level) { return (2 * level) + 2; }
    // The level of merges that a phase after PARTS_PHASE belongs to.
    static Index level_of(Index phase) { return (phase - 1) / 2; }

    // The unwinding after a throw, by the recursion once more: run over the plan with
    // steps that compare nothing. A step that was done is left as it is; one that was
    // not moves its range's elements, as they lie, into the array the recursion sorts
    // that range into, as the step would have (a merge not done leaves its halves side
    // by side). Every step thus leaves its range in its array, and at the top the whole
    // is in values, each element once, in an unspecified order.
    class Unwinding {
    public:
        static constexpr bool MAY_THROW = false;

        explicit Unwinding(const ParallelSort& sort) : sort_(sort) {}

        [[nodiscard]] Index short_range() const { return sort_.plan_.largest_part; }

        void sort_short(Index first, Index count, bool into_scratch)
        {
            const std::size_t part = next_part_++;
            const bool done =
                sort_.phases_.stopped_phase() > PARTS_PHASE || sort_.part_done_[part] != 0;
            if (!done && into_scratch) {
                sort_.steps_.move_across(true, first, first, count);
            }
        }

        void merge(Index first, Index left_count, Index count, bool into_scratch)
        {
            // Not a structured binding: C++17 lambdas cannot capture one.
            const std::size_t level = sort_.plan_.merge_order[next_merge_].first;
            const std::size_t index = sort_.plan_.merge_order[next_merge_].second;
            ++next_merge_;
            const Index merged_in = pieces_phase(static_cast<Index>(level));
            const Index stopped = sort_.phases_.stopped_phase();
            if (stopped > merged_in) {
                return;
            }
            if (stopped < merged_in) {
                sort_.steps_.move_across(into_scratch, first, first, count);
                return;
            }
            // Stopped among this level's pieces: those not done are moved.
            const std::vector<PlanRange>& ranges = sort_.plan_.levels[level];
            for (std::size_t q = 0; q < sort_.pieces_.chunks(); ++q) {
                sort_.pieces_.for_each_piece(ranges, q, [&](const Piece& piece) {
                    if (piece.range != index ||
                        sort_.done_at_[piece.slot] == static_cast<Index>(level)) {
                        return;
                    }
                    const Index from_left = piece.left_last - piece.left_first;
                    const Index out = first + piece.out_first;
                    sort_.steps_.move_across(into_scratch, first + piece.left_first, out,
                                             from_left);
                    sort_.steps_.move_across(into_scratch, first + left_count + piece.right_first,
                                             out + from_left, piece.right_last - piece.right_first);
                });
            }
        }

    private:
        const ParallelSort& sort_;
        std::size_t next_part_ = 0;
        std::size_t next_merge_ = 0;
    };

    void put_back()
    {
        Unwinding unwinding(*this);
        sort_into(unwinding, 0, count_, false);
    }

    Steps& steps_;
    Index count_;
    Phases<ParallelSort> phases_;
    Plan plan_;
    LevelPieces pieces_;
    std::vector<char> part_done_;
    // The level at which each slot's piece was last merged, -1 before any.
    std::vector<Index> done_at_;
};

// What the sort reads of a policy (parallel/policies.h).
template <typename Policy>
ThreadsAsked asked_of(const Policy& policy)
{
    return ThreadsAsked{threads_of(policy), startable_of(policy), trace_of(policy)};
}

// False, having touched nothing, where the plan's memory cannot be had.
template <typename Steps>
bool sort_in_parallel(Steps& steps, Index count, const ThreadsAsked& asked)
{
    const unsigned threads = asked.threads == 0 ? hardware_threads() : asked.threads;
    return ParallelSort<Steps>(steps, count, asked.trace).run(threads, asked.startable);
}

// Whether It's elements are objects of their own, reached by a plain reference.
template <typename It>
constexpr bool is_object_reference()
{
    return std::is_same_v<typename std::iterator_traits<It>::reference, value_of<It>&>;
}

// The policy forms, by the call's route (../route.h), as the sequential sort (../dispatch.h)
// takes it on one thread.
template <typename Policy, typename It, typename ScratchIt, typename Comp, typename Proj>
void sort_with_policy(const Policy& policy, It first, Index count, ScratchIt scratch, Comp& comp,
                      Proj& proj)
{
    // Elements reached through proxies, such as std::vector<bool>'s bits, may share the
    // memory that a write changes (a word of bits): two threads writing neighbours would
    // race. They are sorted on the caller's thread.
    constexpr bool ON_THREADS = is_object_reference<It>() && is_object_reference<ScratchIt>();
    if (!ON_THREADS || threads_of(policy) <= 1 || count < PARALLEL_THRESHOLD) {
        sort_with_scratch(first, count, scratch, comp, proj);
        return;
    }
    using T = value_of<It>;
    constexpr Route ROUTE = route_of<It, ScratchIt, Comp, Proj>();
    if constexpr (ROUTE == Route::number_kernels) {
        // Wholly compiled (number_entries.h).
        sort_numbers_on_threads<number_order_of<Comp, T>()>(
            as_kernel_type(std::addressof(*first)), as_kernel_type(std::addressof(*scratch)), count,
            asked_of(policy));
        end_kernel_type_access<T>();
    } else if constexpr (ROUTE == Route::small_integers) {
        // Counted (parallel/counting.h), from the size where that pays on threads; below
        // it, or through iterators that are no addresses, as on one.
        if constexpr (is_contiguous<It>() && is_contiguous<ScratchIt>()) {
            if (count >= PARALLEL_COUNTING_MIN<T> &&
                count_on_threads(std::addressof(*first), std::addressof(*scratch), count,
                                 is_greater<Comp, T>(), policy)) {
                return;
            }
        }
        sort_with_scratch(first, count, scratch, comp, proj);
    } else if constexpr (ROUTE == Route::float_order) {
        // The keys or the numbers (../float_order_steps.h), then on the threads.
        sort_in_float_order<Comp>(std::addressof(*first), std::addressof(*scratch), count,
                                  [&policy](auto* numbers, Index size, auto* lent, auto& order) {
                                      identity none;
                                      sort_with_policy(policy, numbers, size, lent, order, none);
                                  });
    } else {
        TemplateParallelSteps<It, ScratchIt, Comp, Proj> steps(first, scratch, comp, proj,
                                                               trace_of(policy));
        // Short of memory for the plan: on the caller's thread, with the same scratch.
        if (!sort_in_parallel(steps, count, asked_of(policy))) {
            sort_with_scratch(first, count, scratch, comp, proj);
        }
    }
}

// The forms without a scratch: one is allocated once; where that memory cannot be had,
// the sequential sort in place.
template <typename Policy, typename It, typename Comp, typename Proj>
void sort_in_own_scratch_with_policy(const Policy& policy, It first, Index count, Comp& comp,
                                     Proj& proj)
{
    using T = value_of<It>;
    if (count < 2) {
        return;
    }
    constexpr Route ROUTE = route_of<It, It, Comp, Proj>();
    if constexpr (ROUTE == Route::number_kernels) {
        // The scratch allocated in the library, with the rest.
        sort_numbers_on_threads<number_order_of<Comp, T>(), kernel_t<T>>(
            as_kernel_type(std::addressof(*first)), nullptr, count, asked_of(policy));
        end_kernel_type_access<T>();
        return;
    } else if constexpr (ROUTE == Route::small_integers) {
        // Counted, as above: 8 bits where they stand, 16 bits through a scratch of their
        // own, the lent form's; below the threads' size, and where that memory cannot be
        // had, as on one.
        if constexpr (is_contiguous<It>()) {
            if (count >= PARALLEL_COUNTING_MIN<T> && threads_of(policy) > 1) {
                if constexpr (sizeof(T) == 1) {
                    T* const values = std::addressof(*first);
                    if (count_on_threads(values, values, count, is_greater<Comp, T>(), policy)) {
                        return;
                    }
                } else if (const ScratchBuffer<T> own(count, first); !own.empty()) {
                    sort_with_policy(policy, first, count, own.data(), comp, proj);
                    return;
                }
            }
        }
        sort_in_own_scratch(first, count, comp, proj);
        return;
    }
    const ScratchBuffer<T> scratch(count, first);
    if (scratch.empty()) {
        sort_in_place(first, count, comp, proj);
        return;
    }
    sort_with_policy(policy, first, count, scratch.data(), comp, proj);
}

// Where the key path (argsort, sort-by-key) sorts under a policy: the pairs by the parallel
// sort on the uint64 kernels of the path that the sort read as it started (the chosen
// kernels'), the entries by its template merges; short arrays, and a policy of one thread,
// as on the caller's thread.
template <typename Policy>
struct OnThreads {
    const Policy& policy;

    template <typename Kernels>
    bool pairs(const Kernels& kernels, std::uint64_t* pairs, Index count) const
    {
        if (threads_of(policy) <= 1 || count < PARALLEL_THRESHOLD) {
            return OnCallersThread{}.pairs(kernels, pairs, count);
        }
        sort_numbers_on_threads<Order::ascending>(kernels.path(), as_kernel_type(pairs),
                                                  as_kernel_type(pairs + count), count,
                                                  asked_of(policy));
        return true;
    }

    template <typename T, typename Less>
    void entries(T* first, Index count, Less less) const
    {
        if (threads_of(policy) <= 1 || count < PARALLEL_THRESHOLD) {
            OnCallersThread{}.entries(first, count, less);
            return;
        }
        const ScratchBuffer<T> scratch(count, first);
        if (scratch.empty()) {
            throw std::bad_alloc();
        }
        identity none;
        sort_with_policy(policy, first, count, scratch.data(), less, none);
    }
};

}  // namespace MSORT_LANGUAGE
}  // namespace msort::detail

#endif
