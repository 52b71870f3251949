#ifndef MERGE_SORT_ARGSORT_H
#define MERGE_SORT_ARGSORT_H

// The stable order of a range as positions, and a sort of values by their keys:
//
//   msort::stable_argsort(first, last, out_first, comp = {}, proj = {})       -> out_first + n
//   msort::stable_argsort(range, out_range, comp = {}, proj = {})             C++20
//   msort::stable_sort_by_key(keys_first, keys_last, values_first, comp = {}, proj = {})
//   msort::stable_sort_by_key(keys_range, values_range, comp = {}, proj = {})  C++20
//   each with an execution policy first, from <merge_sort/parallel_sort.h>
//
// stable_sort_by_key returns msort::sort_by_key_result{keys_end, values_end}.
//
// Both find the order by (key, position) pairs on the merge kernels where the key is a
// number or a string (detail/stable_order.h), else by the template merge.

#include <cstddef>
#include <functional>
#include <iterator>
#include <type_traits>
#include <utility>

#include "detail/argument_checks.h"
#include "detail/config.h"
#include "detail/stable_order.h"
#include "detail/traits.h"

namespace msort {

// What stable_sort_by_key returns: the end of the keys and the end of the values it put in
// their order, as the std::ranges algorithms over two ranges return both ends
// (std::ranges::in_in_result): a caller learns where the reordered values end without
// counting, which matters where the values run on past the keys. It takes structured
// bindings: auto [keys_end, values_end] = msort::stable_sort_by_key(...).
template <typename KeysIt, typename ValuesIt>
struct sort_by_key_result {
    KeysIt keys_end;
    ValuesIt values_end;
};

#ifdef MSORT_HAS_RANGES
namespace detail {
inline namespace MSORT_LANGUAGE {

// The range forms of argsort and sort-by-key, on the caller's thread or under a policy
// (Run): the output or the values refused where shorter than the range.
template <typename Range, typename Out, typename Comp, typename Proj, typename Run>
std::ranges::borrowed_iterator_t<Out> argsort_range(Range&& range, Out&& out, Comp& comp,
                                                    Proj& proj, const Run& run)
{
    const auto count = static_cast<Index>(std::ranges::distance(range));
    if (static_cast<Index>(std::ranges::size(out)) < count) {
        throw std::length_error("msort::stable_argsort: the output is shorter than the range");
    }
    return argsort(std::ranges::begin(range), count, std::ranges::begin(out), comp, proj, run);
}

template <typename Keys, typename Values, typename Comp, typename Proj, typename Run>
sort_by_key_result<std::ranges::borrowed_iterator_t<Keys>, std::ranges::borrowed_iterator_t<Values>>
sort_by_key_range(Keys&& keys, Values&& values, Comp& comp, Proj& proj, const Run& run)
{
    const auto count = static_cast<Index>(std::ranges::distance(keys));
    if (static_cast<Index>(std::ranges::size(values)) < count) {
        throw std::length_error("msort::stable_sort_by_key: the values are fewer than the keys");
    }
    sort_by_key(std::ranges::begin(keys), count, std::ranges::begin(values), comp, proj, run);
    return {std::ranges::next(std::ranges::begin(keys), std::ranges::end(keys)),
            advanced(std::ranges::begin(values), count)};
}

}  // namespace MSORT_LANGUAGE
}  // namespace detail
#endif

inline namespace MSORT_LANGUAGE {

// Each face checks its arguments as stable_sort's forms do (argument_checks.h), and is
// refused at compile time, with a message that says why, where they are wrong.

// Writes to out_first[0 .. last - first) the positions (0-based, from first) of the
// elements of [first, last) in their stable order by comp(proj(a), proj(b)): the sorted
// range's i-th element is first[out_first[i]]. The range is only read (const elements
// do). The output's value type is any integer type that holds last - first - 1 (else
// std::length_error, before anything is written); the output must have room for
// last - first positions, which the iterator form cannot check. Allocates its working
// memory. Returns the end of the output.
template <typename First, typename Last, typename OutIt, typename Comp = std::less<>,
          typename Proj = identity,
          std::enable_if_t<detail::is_iterator_pair<First, Last>() && detail::is_iterator<OutIt>(),
                           int> = 0>
OutIt stable_argsort(First&& first, Last&& last, OutIt out_first, Comp comp = {}, Proj proj = {})
{
    using It = std::decay_t<First>;
    if constexpr (detail::check_argsort_form<It, OutIt, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(It(last) - It(first));
        return detail::argsort(It(first), count, out_first, comp, proj);
    } else {
        return out_first;
    }
}

// Sorts [keys_first, keys_last) stably by comp(proj(a), proj(b)), and puts the values
// values_first[0 .. keys_last - keys_first) in the same order: the value beside a key
// stays beside it. Allocates its working memory. There must be at least as many values as
// keys, which the iterator form cannot check: fewer is undefined behaviour, as a short
// scratch is for stable_sort (the range form refuses them). Returns the ends of both.
template <typename KeysFirst, typename KeysLast, typename ValuesIt, typename Comp = std::less<>,
          typename Proj = identity,
          std::enable_if_t<detail::is_iterator_pair<KeysFirst, KeysLast>() &&
                               detail::is_iterator<ValuesIt>(),
                           int> = 0>
sort_by_key_result<std::decay_t<KeysFirst>, ValuesIt> stable_sort_by_key(KeysFirst&& keys_first,
                                                                         KeysLast&& keys_last,
                                                                         ValuesIt values_first,
                                                                         Comp comp = {},
                                                                         Proj proj = {})
{
    using It = std::decay_t<KeysFirst>;
    if constexpr (detail::check_sort_by_key_form<It, ValuesIt, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(It(keys_last) - It(keys_first));
        detail::sort_by_key(It(keys_first), count, values_first, comp, proj);
        return {It(keys_last), detail::advanced(values_first, count)};
    } else {
        return {It(keys_last), values_first};
    }
}

#ifdef MSORT_HAS_RANGES

// clang-format off

// The positions of `range`'s stable order into `out` (too short: std::length_error,
// before anything is written). Returns the end of what was written.
template <std::ranges::range Range, std::ranges::range Out, typename Comp = std::ranges::less,
          typename Proj = std::identity>
std::ranges::borrowed_iterator_t<Out> stable_argsort(Range&& range, Out&& out, Comp comp = {},
                                                     Proj proj = {})
{
    if constexpr (!detail::check_argsort_range_form<Range, Out, Comp, Proj>()) {
        return {};
    } else {
        return detail::argsort_range(std::forward<Range>(range), std::forward<Out>(out), comp,
                                     proj, detail::OnCallersThread{});
    }
}

// Sorts `keys` stably and puts `values` in the same order (values shorter than keys:
// std::length_error, before anything is touched). Returns the ends of the keys and of the
// values put in order.
template <std::ranges::range Keys, std::ranges::range Values, typename Comp = std::ranges::less,
          typename Proj = std::identity>
sort_by_key_result<std::ranges::borrowed_iterator_t<Keys>,
                   std::ranges::borrowed_iterator_t<Values>>
stable_sort_by_key(Keys&& keys, Values&& values, Comp comp = {}, Proj proj = {})
{
    if constexpr (!detail::check_sort_by_key_range_form<Keys, Values, Comp, Proj>()) {
        return {};
    } else {
        return detail::sort_by_key_range(std::forward<Keys>(keys), std::forward<Values>(values),
                                         comp, proj, detail::OnCallersThread{});
    }
}

// clang-format on

#else

// A range where the first iterator goes: C++17 has no range forms, and is told so.
template <typename Range, typename... Rest,
          std::enable_if_t<detail::is_range_call<Range, Rest...>(), int> = 0>
void stable_argsort(Range&& /*range*/, Rest&&... /*rest*/)
{
    static_cast<void>(detail::check_range_form_language<Range>());
}
template <typename Range, typename... Rest,
          std::enable_if_t<detail::is_range_call<Range, Rest...>(), int> = 0>
void stable_sort_by_key(Range&& /*range*/, Rest&&... /*rest*/)
{
    static_cast<void>(detail::check_range_form_language<Range>());
}

#endif

// A policy first, without <merge_sort/parallel_sort.h>: said in one line. (Where that
// header is included, its forms are the better match.)
template <typename Policy, typename... Rest,
          std::enable_if_t<detail::is_policy_call<Policy, Rest...>(), int> = 0>
void stable_argsort(Policy&& /*policy*/, Rest&&... /*rest*/)
{
    static_cast<void>(detail::check_policy_forms_included<Policy>());
}
template <typename Policy, typename... Rest,
          std::enable_if_t<detail::is_policy_call<Policy, Rest...>(), int> = 0>
void stable_sort_by_key(Policy&& /*policy*/, Rest&&... /*rest*/)
{
    static_cast<void>(detail::check_policy_forms_included<Policy>());
}

}  // namespace MSORT_LANGUAGE
}  // namespace msort

#endif
