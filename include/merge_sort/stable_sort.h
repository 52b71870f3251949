#ifndef MERGE_SORT_STABLE_SORT_H
#define MERGE_SORT_STABLE_SORT_H

// msort::stable_sort: the merge sort for any element type, comparator and projection.
//
//   msort::stable_sort(first, last, scratch_first, comp = {}, proj = {})
//   msort::stable_sort(first, last, scratch_first, scratch_last, comp = {}, proj = {})
//   msort::stable_sort(range, scratch_range, comp = {}, proj = {})        C++20
//   msort::stable_sort(first, last, comp = {}, proj = {})                 allocates
//   msort::stable_sort(range, comp = {}, proj = {})                       C++20, allocates
//   msort::stable_sort(policy, ...)        each of the above on several threads: include
//                                          <merge_sort/parallel_sort.h>, built on this one
//
// Each returns what std::ranges::stable_sort returns: `last`, or for a range form the end
// of the range (std::ranges::dangling for a temporary that owns its elements).
//
// Sorts [first, last) stably by comp(proj(a), proj(b)), std::less<> and the identity by
// default, with a top-down merge sort: every range split at its center (the left half
// getting the extra element), both halves sorted, then merged; on equal keys the left
// half's element comes first. The caller lends the scratch: at least last - first
// elements of the same value type, which the sort move-assigns to, in memory of its own
// (not overlapping the values); it allocates nothing, and afterwards the scratch elements
// are valid but unspecified. The forms without a scratch allocate one once, as
// std::stable_sort does: memory for last - first elements, none of them default-
// constructed (detail/scratch_buffer.h: made by moves where the type needs making, so
// that types without a default constructor sort), and then do the same.
//
// Elements are moved, never copied, so move-only types sort. Contiguous arrays of every
// integer type but bool, float and double, with the identity projection and std::less or
// std::greater (typed, transparent or std::ranges), go to the library's merge kernels
// (vector ones where the processor has them; linking merge_sort::merge_sort is then
// needed): the 32- and 64-bit ones as the fixed-width type of their size and signedness,
// the 8- and 16-bit ones by counting (detail/counting.h; short ones widened to int32 on the
// kernels). Everything else is sorted by the template merges below.
//
// Faults:
// - a comparison, projection or move that throws: the exception reaches the caller, and
//   [first, last) then holds each of its elements exactly once, in an unspecified order
//   (should a move throw again while the elements are being put back, that exception
//   leaves instead and this no longer holds);
// - a comparator that is no strict weak order (random answers, <=, NaNs under
//   std::less): the sort reads and writes only the two ranges, ends, and leaves a
//   permutation of the input, in an unspecified order;
// - a null scratch pointer, or a contiguous scratch that overlaps contiguous values:
//   std::invalid_argument; a scratch range shorter than the range: std::length_error.
//   Either is thrown before anything is touched;
// - arguments of the wrong kind (argument_checks.h): refused at compile time, with a
//   message that says what is wrong.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "detail/argument_checks.h"
#include "detail/dispatch.h"
#include "detail/key_path.h"
#include "detail/traits.h"
#include "float_orders.h"

namespace msort {
inline namespace MSORT_LANGUAGE {

// Each form returns what std::ranges::stable_sort returns: the end of the range (for a
// range form, std::ranges::dangling where the range is a temporary that owns its
// elements). A form whose arguments fail a check of argument_checks.h is refused at
// compile time, and its body is not compiled.

// Sorts [first, last) with scratch_first[0 .. last - first) lent as working storage;
// allocates nothing.
// (A comparator of the scratch iterator's own type is the end of the scratch: the form
// below.)
template <typename First, typename Last, typename ScratchIt, typename Comp = std::less<>,
          typename Proj = identity,
          std::enable_if_t<detail::is_iterator_pair<First, Last>() &&
                               detail::is_iterator<ScratchIt>() && !std::is_same_v<ScratchIt, Comp>,
                           int> = 0>
std::decay_t<First> stable_sort(First&& first, Last&& last, ScratchIt scratch_first, Comp comp = {},
                                Proj proj = {})
{
    using It = std::decay_t<First>;
    if constexpr (detail::check_lent_form<It, ScratchIt, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(It(last) - It(first));
        detail::check_scratch(It(first), count, scratch_first);
        detail::sort_with_scratch(It(first), count, scratch_first, comp, proj);
    }
    return It(last);
}

// Sorts [first, last) with [scratch_first, scratch_last) lent as working storage;
// allocates nothing. A scratch shorter than the range throws std::length_error, before
// anything is touched.
template <typename First, typename Last, typename ScratchIt, typename Comp = std::less<>,
          typename Proj = identity,
          std::enable_if_t<detail::is_iterator_pair<First, Last>() &&
                               detail::is_iterator_pair<ScratchIt, ScratchIt>(),
                           int> = 0>
std::decay_t<First> stable_sort(First&& first, Last&& last, ScratchIt scratch_first,
                                ScratchIt scratch_last, Comp comp = {}, Proj proj = {})
{
    using It = std::decay_t<First>;
    if constexpr (detail::check_lent_form<It, ScratchIt, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(It(last) - It(first));
        detail::check_scratch_range(It(first), count, scratch_first,
                                    static_cast<detail::Index>(scratch_last - scratch_first));
        detail::sort_with_scratch(It(first), count, scratch_first, comp, proj);
    }
    return It(last);
}

// Sorts [first, last) in a scratch it allocates once.
template <typename First, typename Last, typename Comp = std::less<>, typename Proj = identity,
          std::enable_if_t<detail::is_iterator_pair<First, Last>() && !detail::is_iterator<Comp>(),
                           int> = 0>
std::decay_t<First> stable_sort(First&& first, Last&& last, Comp comp = {}, Proj proj = {})
{
    using It = std::decay_t<First>;
    if constexpr (detail::check_allocating_form<It, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(It(last) - It(first));
        detail::sort_allocating(It(first), count, comp, proj);
    }
    return It(last);
}

#ifdef MSORT_HAS_RANGES

// The clang-format releases in use lay requires-clauses out badly.
// clang-format off

// Sorts `range` with `scratch` lent as working storage; allocates nothing. A scratch
// shorter than the range throws std::length_error, before anything is touched.
template <std::ranges::range Range, std::ranges::range Scratch,
          typename Comp = std::ranges::less, typename Proj = std::identity>
std::ranges::borrowed_iterator_t<Range> stable_sort(Range&& range, Scratch&& scratch,
                                                    Comp comp = {}, Proj proj = {})
{
    if constexpr (detail::check_lent_range_form<Range, Scratch, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(std::ranges::distance(range));
        detail::check_scratch_range(std::ranges::begin(range), count, std::ranges::begin(scratch),
                                    static_cast<detail::Index>(std::ranges::size(scratch)));
        detail::sort_with_scratch(std::ranges::begin(range), count, std::ranges::begin(scratch),
                                  comp, proj);
    }
    return std::ranges::next(std::ranges::begin(range), std::ranges::end(range));
}

// Sorts `range` in a scratch it allocates once.
template <std::ranges::range Range, typename Comp = std::ranges::less,
          typename Proj = std::identity>
    requires (!std::ranges::range<Comp>) && (!detail::is_iterator_pair<Range, Comp>())
std::ranges::borrowed_iterator_t<Range> stable_sort(Range&& range, Comp comp = {},
                                                    Proj proj = {})
{
    if constexpr (detail::check_allocating_range_form<Range, Comp, Proj>()) {
        const auto count = static_cast<detail::Index>(std::ranges::distance(range));
        detail::sort_allocating(std::ranges::begin(range), count, comp, proj);
    }
    return std::ranges::next(std::ranges::begin(range), std::ranges::end(range));
}

// clang-format on

#else

// A range where the first iterator goes: C++17 has no range forms, and is told so.
template <typename Range, typename... Rest,
          std::enable_if_t<detail::is_range_call<Range, Rest...>(), int> = 0>
void stable_sort(Range&& /*range*/, Rest&&... /*rest*/)
{
    static_cast<void>(detail::check_range_form_language<Range>());
}

#endif

// A policy first, without <merge_sort/parallel_sort.h>: said in one line. (Where that
// header is included, its forms are the better match.)
template <typename Policy, typename... Rest,
          std::enable_if_t<detail::is_policy_call<Policy, Rest...>(), int> = 0>
void stable_sort(Policy&& /*policy*/, Rest&&... /*rest*/)
{
    static_cast<void>(detail::check_policy_forms_included<Policy>());
}

}  // namespace MSORT_LANGUAGE
}  // namespace msort

// stable_argsort and stable_sort_by_key, which this header has always offered.
#include "argsort.h"

// Header-only (detail/compiled.h): the compiled part, in this file.
#if defined(MSORT_HEADER_ONLY)
#include <merge_sort/src/header_only.h>
#endif

#endif
