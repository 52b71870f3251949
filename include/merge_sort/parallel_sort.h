#ifndef MERGE_SORT_PARALLEL_SORT_H
#define MERGE_SORT_PARALLEL_SORT_H

// msort::stable_sort on several threads: the forms of stable_sort.h with an execution
// policy first, in the standard library's style. Included as <merge_sort/parallel_sort.h>,
// which brings the sequential forms of <merge_sort/stable_sort.h> too.
//
//   msort::stable_sort(policy, first, last, scratch_first, comp = {}, proj = {})
//   msort::stable_sort(policy, first, last, scratch_first, scratch_last, comp = {}, proj = {})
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
//   detail/parallel/plan.h      the plan, read from the recursion (detail/recursion.h)
//   detail/parallel/phases.h    the threads and the phases they run
//   detail/parallel/split.h     one level of merges cut into pieces at split points
//   detail/parallel/steps.h     the steps the threads run: template merges, or the number kernels
//   detail/parallel/policies.h  the policies, and what the sort reads of them
//   detail/parallel/engine.h    the whole sort from those, and which of its forms a call takes
// and here, the policy of this library and the faces.

#include <type_traits>

#include "detail/parallel/engine.h"
#include "detail/parallel/policies.h"
#include "stable_sort.h"

namespace msort {

// Sorts on `threads` threads, the caller's among them; 0: as many as the hardware runs.
class parallel_policy {
public:
    constexpr parallel_policy() noexcept = default;
    constexpr explicit parallel_policy(unsigned threads) noexcept : threads_(threads) {}

    [[nodiscard]] constexpr unsigned threads() const noexcept { return threads_; }

private:
    unsigned threads_ = 0;
};

constexpr parallel_policy parallel(unsigned threads = 0) noexcept
{
    return parallel_policy(threads);
}

inline namespace MSORT_LANGUAGE {

// Each form returns what the same form without a policy returns, and checks its arguments
// as it does (argument_checks.h).

// Sorts [first, last) under `policy`, scratch_first[0 .. last - first) lent as working
// storage; allocates nothing but what the threads need.
template <typename Policy, typename First, typename Last, typename ScratchIt,
          typename Comp = std::less<>, typename Proj = identity,
          std::enable_if_t<detail::IS_POLICY<Policy> && detail::is_iterator_pair<First, Last>() &&
                               detail::is_iterator<ScratchIt>() && !std::is_same_v<ScratchIt, Comp>,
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

// Sorts [first, last) under `policy`, [scratch_first, scratch_last) lent as working
// storage. A scratch shorter than the range throws std::length_error, before anything is
// touched.
template <typename Policy, typename First, typename Last, typename ScratchIt,
          typename Comp = std::less<>, typename Proj = identity,
          std::enable_if_t<detail::IS_POLICY<Policy> && detail::is_iterator_pair<First, Last>() &&
                               detail::is_iterator_pair<ScratchIt, ScratchIt>(),
                           int> = 0>
std::decay_t<First> stable_sort(Policy&& policy, First&& first, Last&& last,
                                ScratchIt scratch_first, ScratchIt scratch_last, Comp comp = {},
                                Proj proj = {})
{
    using It = std::decay_t<First>;
    if constexpr (detail::check_lent_form<It, ScratchIt, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(It(last) - It(first));
        detail::check_scratch_range(It(first), count, scratch_first,
                                    static_cast<detail::Index>(scratch_last - scratch_first));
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

// Header-only (detail/compiled.h): the compiled part, in this file.
#if defined(MSORT_HEADER_ONLY)
#include <merge_sort/src/header_only_parallel.h>
#endif

#endif
