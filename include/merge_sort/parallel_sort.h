#ifndef MERGE_SORT_PARALLEL_SORT_H
#define MERGE_SORT_PARALLEL_SORT_H

// msort::stable_sort on several threads: the forms of stable_sort.h with an execution
// policy first, in the standard library's style. Included as <merge_sort/parallel_sort.h>,
// which brings the sequential forms of <merge_sort/stable_sort.h> too.
//
//   msort::stable_sort(policy, first, last, scratch_first, comp = {}, proj = {})
//   msort::stable_sort(policy, range, scratch_range, comp = {}, proj = {})    C++20
//   msort::stable_sort(policy, first, last, comp = {}, proj = {})             allocates
//   msort::stable_sort(policy, range, comp = {}, proj = {})                   C++20, allocates
//   msort::stable_argsort(policy, ...), msort::stable_sort_by_key(policy, ...)
//                                  each form of detail/key_path.h's, its sort on the threads
//
// The policy is msort::parallel(n) (n threads; 0 or none: std::thread::hardware_concurrency()),
// or one of the standard library's where it has them: std::execution::par and par_unseq
// take every hardware thread, seq (and unseq) is the sequential sort.
//
// The sort is the sequential one, cut in parts: the same halving, the same merges, read
// from the sequential recursion itself. The ranges at one depth of the halving, several
// per thread, are sorted on the threads by the sequential recursion; every merge above
// that depth is split into pieces of equal output length, a few per thread, at split
// points found by binary search (on equal keys the left half's elements stay first). The
// number types go to the kernels as in the sequential sort, parts and pieces alike. For a
// strict weak order the result is, byte for byte, the sequential sort's. The threads are
// started by the call, which works on one of them itself, and are all joined before it
// returns. Ranges shorter than PARALLEL_THRESHOLD elements are sorted on the caller's
// thread alone, and so are elements reached through proxies (std::vector<bool>'s bits,
// which share the words that writes change). comp and proj are called from several
// threads at once and must allow that.
//
// Faults, beyond those of the sequential sort (stable_sort.h), which hold here too:
// - a comparison, projection or move that throws, on any thread: every thread stops at
//   its next step, all are joined, one of the exceptions reaches the caller, and the range
//   holds each of its elements exactly once;
// - a thread that cannot be started (std::system_error): the sort goes on with those that
//   were, down to the caller's own, with the same result;
// - a comparator that is no strict weak order: a merge whose split points come out
//   inconsistent is done whole on one thread; a permutation is left and every thread ends.

// The layer's pieces, each in a file of its own, from the bottom up:
//   detail/parallel/plan.h    the plan, read from the recursion (detail/recursion.h)
//   detail/parallel/phases.h  the threads and the phases they run, knowing nothing of sorting
//   detail/parallel/split.h   one level of merges cut into pieces at split points
//   detail/parallel/steps.h   the steps the threads run: template merges, or the number kernels
// and here, the whole sort from those, and its faces.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "detail/number_entries.h"
#include "detail/parallel/phases.h"
#include "detail/parallel/plan.h"
#include "detail/parallel/split.h"
#include "detail/parallel/steps.h"
#include "detail/recursion.h"
#include "stable_sort.h"

// The standard policies. libstdc++'s <execution> brings in oneTBB's headers where they are
// installed, which then want the program linked with -ltbb; its policy types alone are in
// <pstl/execution_defs.h>, the same types that std::execution names.
#if defined(__GLIBCXX__) && __has_include(<pstl/execution_defs.h>)
#include <pstl/execution_defs.h>
#define MSORT_HAS_STD_POLICIES 1
namespace msort::detail::std_execution {
using __pstl::execution::is_execution_policy_v;
using __pstl::execution::parallel_policy;
using __pstl::execution::parallel_unsequenced_policy;
}  // namespace msort::detail::std_execution
#elif __has_include(<execution>)
#include <execution>
#if defined(__cpp_lib_execution)
#define MSORT_HAS_STD_POLICIES 1
namespace msort::detail::std_execution {
using std::is_execution_policy_v;
using std::execution::parallel_policy;
using std::execution::parallel_unsequenced_policy;
}  // namespace msort::detail::std_execution
#endif
#endif

namespace msort {

namespace detail {
struct PolicyAccess;
}

// Sorts on `threads` threads, the caller's among them; 0: as many as the hardware runs.
class parallel_policy {
public:
    constexpr parallel_policy() noexcept = default;
    constexpr explicit parallel_policy(unsigned threads) noexcept : threads_(threads) {}

    [[nodiscard]] constexpr unsigned threads() const noexcept { return threads_; }

private:
    friend struct detail::PolicyAccess;
    unsigned threads_ = 0;
    // For the tests: how many threads may be started before a start fails as
    // std::thread's can, and where to tell what the sort did.
    unsigned startable_ = std::numeric_limits<unsigned>::max();
    detail::ParallelTrace* trace_ = nullptr;
};

constexpr parallel_policy parallel(unsigned threads = 0) noexcept
{
    return parallel_policy(threads);
}

namespace detail {

struct PolicyAccess {
    // The policy, but starting a thread fails once `startable` have been started.
    static constexpr parallel_policy failing_after(parallel_policy policy, unsigned startable)
    {
        policy.startable_ = startable;
        return policy;
    }
    static constexpr unsigned startable(const parallel_policy& policy) { return policy.startable_; }
    // The policy, telling `trace` what the sort did.
    static constexpr parallel_policy traced(parallel_policy policy, ParallelTrace* trace)
    {
        policy.trace_ = trace;
        return policy;
    }
    static constexpr ParallelTrace* trace(const parallel_policy& policy) { return policy.trace_; }
};

}  // namespace detail

// As in stable_sort.h: what differs between C++17 and C++20 in a namespace of each's own.
namespace detail {
inline namespace MSORT_LANGUAGE {

template <typename P>
constexpr bool is_std_policy()
{
#ifdef MSORT_HAS_STD_POLICIES
    return std_execution::is_execution_policy_v<plain_t<P>>;
#else
    return false;
#endif
}

template <typename P>
constexpr bool IS_POLICY = std::is_same_v<plain_t<P>, parallel_policy> || is_std_policy<P>();

// Ranges shorter than this are sorted on the caller's thread: starting threads and the
// synchronisation between the steps cost more than they save below it. (Each thread gets
// at least LEAST_PER_THREAD elements, detail/parallel/phases.h.)
constexpr Index PARALLEL_THRESHOLD = Index{1} << 15;

inline unsigned hardware_threads()
{
    const unsigned threads = std::thread::hardware_concurrency();
    return threads == 0 ? 1 : threads;
}

template <typename P>
unsigned threads_of(const P& policy)
{
    if constexpr (std::is_same_v<plain_t<P>, parallel_policy>) {
        return policy.threads() == 0 ? hardware_threads() : policy.threads();
    }
#ifdef MSORT_HAS_STD_POLICIES
    else if constexpr (std::is_same_v<plain_t<P>, std_execution::parallel_policy> ||
                       std::is_same_v<plain_t<P>, std_execution::parallel_unsequenced_policy>) {
        return hardware_threads();
    }
#endif
    else {
        return 1;
    }
}

template <typename P>
unsigned startable_of(const P& policy)
{
    if constexpr (std::is_same_v<plain_t<P>, parallel_policy>) {
        return PolicyAccess::startable(policy);
    } else {
        return std::numeric_limits<unsigned>::max();
    }
}

template <typename P>
ParallelTrace* trace_of(const P& policy)
{
    if constexpr (std::is_same_v<plain_t<P>, parallel_policy>) {
        return PolicyAccess::trace(policy);
    } else {
        return nullptr;
    }
}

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

    // What the phases ask of the work (detail/parallel/phases.h). Phase 0 sorts the parts;
    // phases 2i + 1 and 2i + 2 find the split points and merge the pieces of level i.
    Index prepare(Index threads)
    {
        plan_ = plan_of(count_, threads);
        pieces_ = LevelPieces(count_, threads);
        steps_.plan(plan_);
        part_done_.assign(plan_.parts.size(), 0);
        done_at_.assign(pieces_.slots(plan_.parts.size()), -1);
        return 1 + (2 * static_cast<Index>(plan_.levels.size()));
    }

    [[nodiscard]] Index tasks_in(Index phase) const
    {
        if (phase == 0) {
            return static_cast<Index>(plan_.parts.size());
        }
        const auto chunks = static_cast<Index>(pieces_.chunks());
        // Cut 0 is at 0: no split point to find. Every phase has a task, so that one
        // thread finishes it.
        return phase % 2 == 1 ? std::max<Index>(chunks - 1, 1) : chunks;
    }

    void run_task(Index phase, Index task)
    {
        const auto index = static_cast<std::size_t>(task);
        if (phase == 0) {
            if (phases_.attempt([&] { steps_.sort_part(plan_.parts[index], index); })) {
                part_done_[index] = 1;
            }
            return;
        }
        const Index level = level_of(phase);
        const std::vector<PlanRange>& ranges = plan_.levels[static_cast<std::size_t>(level)];
        if (phase % 2 == 1) {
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
            const bool done = sort_.phases_.stopped_phase() > 0 || sort_.part_done_[part] != 0;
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
            const Index pieces_phase = (2 * static_cast<Index>(level)) + 2;
            const Index stopped = sort_.phases_.stopped_phase();
            if (stopped > pieces_phase) {
                return;
            }
            if (stopped < pieces_phase) {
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

// False, having touched nothing, where the plan's memory cannot be had.
template <typename Steps, typename Policy>
bool sort_in_parallel(Steps& steps, Index count, const Policy& policy)
{
    return ParallelSort<Steps>(steps, count, trace_of(policy))
        .run(threads_of(policy), startable_of(policy));
}

// Whether It's elements are objects of their own, reached by a plain reference.
template <typename It>
constexpr bool is_object_reference()
{
    return std::is_same_v<typename std::iterator_traits<It>::reference, value_of<It>&>;
}

template <typename Policy, typename It, typename ScratchIt, typename Comp, typename Proj>
void sort_with_policy(const Policy& policy, It first, Index count, ScratchIt scratch, Comp& comp,
                      Proj& proj)
{
    if (threads_of(policy) <= 1 || count < PARALLEL_THRESHOLD) {
        sort_with_scratch(first, count, scratch, comp, proj);
        return;
    }
    // 8- and 16-bit integers are counted, a pass or three over memory: on the caller's
    // thread, which the passes' bandwidth bounds.
    if constexpr (takes_widened_kernel<It, ScratchIt, Comp, Proj>()) {
        sort_with_scratch(first, count, scratch, comp, proj);
        return;
    }
    // Elements reached through proxies, such as std::vector<bool>'s bits, may share the
    // memory that a write changes (a word of bits): two threads writing neighbours would
    // race. They are sorted on the caller's thread.
    if constexpr (!is_object_reference<It>() || !is_object_reference<ScratchIt>()) {
        sort_with_scratch(first, count, scratch, comp, proj);
        return;
    }
    // total_order and nan_last as in the sequential sort (stable_sort.h), the keys or the
    // numbers then on the threads.
    if constexpr (takes_float_order<It, ScratchIt, Comp, Proj>()) {
        using T = value_of<It>;
        T* const values = std::addressof(*first);
        T* const lent = std::addressof(*scratch);
        identity none;
        if constexpr (is_total_order<Comp>()) {
            to_total_order_keys(values, count);
            if constexpr (std::is_same_v<Comp, total_order>) {
                std::less<> less;
                sort_with_policy(policy, as_total_order_keys(values), count,
                                 as_total_order_keys(lent), less, none);
            } else {
                std::greater<> greater;
                sort_with_policy(policy, as_total_order_keys(values), count,
                                 as_total_order_keys(lent), greater, none);
            }
            from_total_order_keys(values, count);
        } else {
            const Index numbers = numbers_before_nans(values, lent, count);
            if constexpr (std::is_same_v<Comp, nan_last>) {
                std::less<T> less;
                sort_with_policy(policy, values, numbers, lent, less, none);
            } else {
                std::greater<T> greater;
                sort_with_policy(policy, values, numbers, lent, greater, none);
            }
        }
        return;
    }
    // The number types on the kernels, where the sequential sort takes them too.
    if constexpr (takes_kernel<It, ScratchIt, Comp, Proj>()) {
        using T = value_of<It>;
        const Order order = is_less<Comp, T>() ? Order::ascending : Order::descending;
        if (const NumberSteps<kernel_t<T>>* kernels = number_steps<kernel_t<T>>(order)) {
            NumberParallelSteps<T, Comp, Proj> steps(*kernels, std::addressof(*first),
                                                     std::addressof(*scratch), comp, proj,
                                                     trace_of(policy));
            if (!sort_in_parallel(steps, count, policy)) {
                sort_with_scratch(first, count, scratch, comp, proj);
            }
            return;
        }
    }
    TemplateParallelSteps<It, ScratchIt, Comp, Proj> steps(first, scratch, comp, proj,
                                                           trace_of(policy));
    // Short of memory for the plan: on the caller's thread, with the same scratch.
    if (!sort_in_parallel(steps, count, policy)) {
        sort_with_scratch(first, count, scratch, comp, proj);
    }
}

// The forms without a scratch: one is allocated once; where that memory cannot be had,
// the sequential sort in place.
template <typename Policy, typename It, typename Comp, typename Proj>
void sort_in_own_scratch_with_policy(const Policy& policy, It first, Index count, Comp& comp,
                                     Proj& proj)
{
    using T = value_of<It>;
    if constexpr (takes_widened_kernel<It, It, Comp, Proj>()) {
        sort_in_own_scratch(first, count, comp, proj);  // counted, as above
        return;
    }
    std::vector<T> scratch = scratch_if_any<T>(count < 2 ? 0 : count);
    if (scratch.size() < static_cast<std::size_t>(count)) {
        sort_in_place(first, count, comp, proj);
        return;
    }
    sort_with_policy(policy, first, count, scratch.begin(), comp, proj);
}

// Where the key path (argsort, sort-by-key) sorts under a policy: the pairs by the parallel
// sort on the uint64 kernels, the entries by its template merges; short arrays, and a
// policy of one thread, as on the caller's thread.
template <typename Policy>
struct OnThreads {
    const Policy& policy;

    template <typename Kernels>
    bool pairs(std::uint64_t* pairs, Index count) const
    {
        if (threads_of(policy) <= 1 || count < PARALLEL_THRESHOLD) {
            return OnCallersThread{}.pairs<Kernels>(pairs, count);
        }
        std::less<> less;
        identity none;
        sort_with_policy(policy, pairs, count, pairs + count, less, none);
        return true;
    }

    template <typename T, typename Less>
    void entries(T* first, Index count, Less less) const
    {
        if (threads_of(policy) <= 1 || count < PARALLEL_THRESHOLD) {
            OnCallersThread{}.entries(first, count, less);
            return;
        }
        std::vector<T> scratch(static_cast<std::size_t>(count));
        identity none;
        sort_with_policy(policy, first, count, scratch.data(), less, none);
    }
};

}  // namespace MSORT_LANGUAGE
}  // namespace detail

inline namespace MSORT_LANGUAGE {

// Each form returns what the same form without a policy returns, and checks its arguments
// as it does (argument_checks.h).

// Sorts [first, last) under `policy`, scratch_first[0 .. last - first) lent as working
// storage; allocates nothing but what the threads need.
template <typename Policy, typename First, typename Last, typename ScratchIt,
          typename Comp = std::less<>, typename Proj = identity,
          std::enable_if_t<detail::IS_POLICY<Policy> && detail::is_iterator_pair<First, Last>() &&
                               detail::is_iterator<ScratchIt>(),
                           int> = 0>
std::decay_t<First> stable_sort(Policy&& policy, First&& first, Last&& last,
                                ScratchIt scratch_first, Comp comp = {}, Proj proj = {})
{
    using It = std::decay_t<First>;
    if constexpr (detail::check_lent_form<It, ScratchIt, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(It(last) - It(first));
        detail::check_scratch(It(first), count, scratch_first);
        detail::sort_with_policy(policy, It(first), count, scratch_first, comp, proj);
    }
    return It(last);
}

// Sorts [first, last) under `policy`, in a scratch it allocates once.
template <typename Policy, typename First, typename Last, typename Comp = std::less<>,
          typename Proj = identity,
          std::enable_if_t<detail::IS_POLICY<Policy> && detail::is_iterator_pair<First, Last>() &&
                               !detail::is_iterator<Comp>(),
                           int> = 0>
std::decay_t<First> stable_sort(Policy&& policy, First&& first, Last&& last, Comp comp = {},
                                Proj proj = {})
{
    using It = std::decay_t<First>;
    if constexpr (detail::check_allocating_form<It, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(It(last) - It(first));
        detail::sort_in_own_scratch_with_policy(policy, It(first), count, comp, proj);
    }
    return It(last);
}

// stable_argsort(first, last, out_first, comp, proj) under `policy`.
template <typename Policy, typename First, typename Last, typename OutIt,
          typename Comp = std::less<>, typename Proj = identity,
          std::enable_if_t<detail::IS_POLICY<Policy> && detail::is_iterator_pair<First, Last>() &&
                               detail::is_iterator<OutIt>(),
                           int> = 0>
OutIt stable_argsort(Policy&& policy, First&& first, Last&& last, OutIt out_first, Comp comp = {},
                     Proj proj = {})
{
    using It = std::decay_t<First>;
    if constexpr (detail::check_argsort_form<It, OutIt, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(It(last) - It(first));
        return detail::argsort(It(first), count, out_first, comp, proj,
                               detail::OnThreads<std::decay_t<Policy>>{policy});
    } else {
        return out_first;
    }
}

// stable_sort_by_key(keys_first, keys_last, values_first, comp, proj) under `policy`.
template <
    typename Policy, typename KeysFirst, typename KeysLast, typename ValuesIt,
    typename Comp = std::less<>, typename Proj = identity,
    std::enable_if_t<detail::IS_POLICY<Policy> && detail::is_iterator_pair<KeysFirst, KeysLast>() &&
                         detail::is_iterator<ValuesIt>(),
                     int> = 0>
sort_by_key_result<std::decay_t<KeysFirst>, ValuesIt> stable_sort_by_key(
    Policy&& policy, KeysFirst&& keys_first, KeysLast&& keys_last, ValuesIt values_first,
    Comp comp = {}, Proj proj = {})
{
    using It = std::decay_t<KeysFirst>;
    if constexpr (detail::check_sort_by_key_form<It, ValuesIt, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(It(keys_last) - It(keys_first));
        detail::sort_by_key(It(keys_first), count, values_first, comp, proj,
                            detail::OnThreads<std::decay_t<Policy>>{policy});
        return {It(keys_last), detail::advanced(values_first, count)};
    } else {
        return {It(keys_last), values_first};
    }
}

#ifdef MSORT_HAS_RANGES

// The clang-format releases in use lay requires-clauses out badly.
// clang-format off

// Sorts `range` under `policy`, `scratch` lent as working storage. A scratch shorter
// than the range throws std::length_error, before anything is touched.
template <typename Policy, std::ranges::range Range, std::ranges::range Scratch,
          typename Comp = std::ranges::less, typename Proj = std::identity>
    requires detail::IS_POLICY<Policy>
std::ranges::borrowed_iterator_t<Range> stable_sort(Policy&& policy, Range&& range,
                                                    Scratch&& scratch, Comp comp = {},
                                                    Proj proj = {})
{
    if constexpr (detail::check_lent_range_form<Range, Scratch, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(std::ranges::distance(range));
        detail::check_scratch_range(std::ranges::begin(range), count, std::ranges::begin(scratch),
                                    static_cast<detail::Index>(std::ranges::size(scratch)));
        detail::sort_with_policy(policy, std::ranges::begin(range), count,
                                 std::ranges::begin(scratch), comp, proj);
    }
    return std::ranges::next(std::ranges::begin(range), std::ranges::end(range));
}

// Sorts `range` under `policy`, in a scratch it allocates once.
template <typename Policy, std::ranges::range Range, typename Comp = std::ranges::less,
          typename Proj = std::identity>
    requires detail::IS_POLICY<Policy> && (!std::ranges::range<Comp>) &&
             (!detail::is_iterator_pair<Range, Comp>())
std::ranges::borrowed_iterator_t<Range> stable_sort(Policy&& policy, Range&& range,
                                                    Comp comp = {}, Proj proj = {})
{
    if constexpr (detail::check_allocating_range_form<Range, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(std::ranges::distance(range));
        detail::sort_in_own_scratch_with_policy(policy, std::ranges::begin(range), count, comp,
                                                proj);
    }
    return std::ranges::next(std::ranges::begin(range), std::ranges::end(range));
}

// stable_argsort(range, out, comp, proj) under `policy`.
template <typename Policy, std::ranges::range Range, std::ranges::range Out,
          typename Comp = std::ranges::less, typename Proj = std::identity>
    requires detail::IS_POLICY<Policy>
std::ranges::borrowed_iterator_t<Out> stable_argsort(Policy&& policy, Range&& range, Out&& out,
                                                     Comp comp = {}, Proj proj = {})
{
    if constexpr (!detail::check_argsort_range_form<Range, Out, Comp, Proj>()) {
        return {};
    } else {
        return detail::argsort_range(std::forward<Range>(range), std::forward<Out>(out), comp,
                                     proj, detail::OnThreads<std::decay_t<Policy>>{policy});
    }
}

// stable_sort_by_key(keys, values, comp, proj) under `policy`.
template <typename Policy, std::ranges::range Keys, std::ranges::range Values,
          typename Comp = std::ranges::less, typename Proj = std::identity>
    requires detail::IS_POLICY<Policy>
sort_by_key_result<std::ranges::borrowed_iterator_t<Keys>,
                   std::ranges::borrowed_iterator_t<Values>>
stable_sort_by_key(Policy&& policy, Keys&& keys, Values&& values, Comp comp = {},
                   Proj proj = {})
{
    if constexpr (!detail::check_sort_by_key_range_form<Keys, Values, Comp, Proj>()) {
        return {};
    } else {
        return detail::sort_by_key_range(std::forward<Keys>(keys), std::forward<Values>(values),
                                         comp, proj,
                                         detail::OnThreads<std::decay_t<Policy>>{policy});
    }
}

// clang-format on

#else

// A range after the policy: C++17 has no range forms, and is told so.
template <
    typename Policy, typename Range, typename... Rest,
    std::enable_if_t<detail::IS_POLICY<Policy> && detail::is_range_call<Range, Rest...>(), int> = 0>
void stable_sort(Policy&& /*policy*/, Range&& /*range*/, Rest&&... /*rest*/)
{
    static_cast<void>(detail::check_range_form_language<Range>());
}
template <
    typename Policy, typename Range, typename... Rest,
    std::enable_if_t<detail::IS_POLICY<Policy> && detail::is_range_call<Range, Rest...>(), int> = 0>
void stable_argsort(Policy&& /*policy*/, Range&& /*range*/, Rest&&... /*rest*/)
{
    static_cast<void>(detail::check_range_form_language<Range>());
}
template <
    typename Policy, typename Range, typename... Rest,
    std::enable_if_t<detail::IS_POLICY<Policy> && detail::is_range_call<Range, Rest...>(), int> = 0>
void stable_sort_by_key(Policy&& /*policy*/, Range&& /*range*/, Rest&&... /*rest*/)
{
    static_cast<void>(detail::check_range_form_language<Range>());
}

#endif

}  // namespace MSORT_LANGUAGE
}  // namespace msort

#endif
