#ifndef MERGE_SORT_DETAIL_ARGUMENT_CHECKS_H
#define MERGE_SORT_DETAIL_ARGUMENT_CHECKS_H

// What msort::stable_sort checks of its arguments, written once for every form: those of
// stable_sort.h, argsort.h and those with an execution policy (parallel_sort.h).
//
// Each form takes every call of its shape: two iterators, then a scratch iterator or not;
// a range, then a scratch range or not (C++20; in C++17 a range is told that its forms
// need C++20). What the arguments must be beyond their shape is checked here, at compile
// time, each requirement by a static_assert whose text says what is wrong; only the first
// that fails speaks, and the form's body is compiled only when all pass, so no message
// from inside the sort follows. The shapes themselves never overlap: which form a call
// takes depends on its shape alone.
//
// At run time, a scratch that the sort can see is wrong is refused before anything is
// touched: a null pointer, a range shorter than the values, or memory shared with the
// values where both are contiguous.

#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>

#include "config.h"
#include "traits.h"

namespace msort::detail {
inline namespace MSORT_LANGUAGE {

// ---- Shapes: which form a call takes ------------------------------------------------

// An iterator of any category, to objects (before C++20 a function pointer has
// iterator_traits too, with a function as its value type).
template <typename It, typename = void>
struct iterator_check : std::false_type {
    // Anything without an iterator category.
};
template <typename It>
struct iterator_check<It, std::void_t<typename std::iterator_traits<It>::iterator_category>>
    : std::is_object<typename std::iterator_traits<It>::value_type> {
    // An iterator: its value type decides.
};

template <typename It>
constexpr bool is_iterator()
{
    return iterator_check<It>::value;
}

// The two ends of an iterator range: one iterator type, once arrays have decayed to
// pointers, of any category (a wrong one is then told why it is refused). Two arrays are
// no such pair but two ranges, which only the range forms take: (values, scratch) must
// never sort the memory between them.
template <typename First, typename Last>
constexpr bool is_iterator_pair()
{
    using It = std::decay_t<First>;
    return std::is_same_v<It, std::decay_t<Last>> && is_iterator<It>() &&
           !(std::is_array_v<std::remove_reference_t<First>> &&
             std::is_array_v<std::remove_reference_t<Last>>);
}

// Something std::begin and std::end take: a container, an array, a view.
template <typename Range, typename = void>
struct range_check : std::false_type {
    // No begin or no end.
};
template <typename Range>
struct range_check<Range, std::void_t<decltype(std::begin(std::declval<Range&>())),
                                      decltype(std::end(std::declval<Range&>()))>>
    : std::true_type {
    // Both.
};

template <typename Range>
constexpr bool is_range()
{
    return range_check<Range>::value;
}

// Before C++20, a call whose first argument is a range (and not an array that begins an
// iterator pair): one of the range forms, which C++17 does not have.
template <typename Range, typename... Rest>
constexpr bool is_range_call()
{
    if constexpr (!is_range<Range>() ||
                  is_iterator<std::remove_cv_t<std::remove_reference_t<Range>>>()) {
        return false;
    } else if constexpr (sizeof...(Rest) == 0) {
        return true;
    } else {
        return !is_iterator_pair<Range, std::tuple_element_t<0, std::tuple<Rest...>>>();
    }
}

// The shape of a call with an execution policy first: something that is neither an
// iterator nor a range, then the elements (two iterators, or a range). Without
// <merge_sort/parallel_sort.h> no form takes it, and a form of this file's says so.
template <typename Policy, typename... Rest>
constexpr bool is_policy_call()
{
    if constexpr (sizeof...(Rest) == 0 || is_iterator<std::decay_t<Policy>>() ||
                  is_range<Policy>()) {
        return false;
    } else {
        using Second = std::tuple_element_t<0, std::tuple<Rest...>>;
        if constexpr (sizeof...(Rest) >= 2) {
            using Third = std::tuple_element_t<1, std::tuple<Rest...>>;
            if constexpr (is_iterator_pair<Second, Third>()) {
                return true;
            }
        }
        return is_range<Second>() && !is_iterator<std::decay_t<Second>>();
    }
}

template <typename Policy>
constexpr bool check_policy_forms_included()
{
    static_assert(!std::is_same_v<Policy, Policy>,
                  "msort: the forms with an execution policy first are in "
                  "<merge_sort/parallel_sort.h>: include it (and pass msort::parallel(n) or a "
                  "std::execution policy)");
    return false;
}

// ---- What the arguments must be ---------------------------------------------------------

// Whether an element can be moved into the place that `It` points to.
template <typename It>
constexpr bool is_writable()
{
    return std::is_assignable_v<typename std::iterator_traits<It>::reference, value_of<It>&&>;
}

// Whether comp(proj(a), proj(b)) can be called on two elements and made a bool.
template <typename T, typename Comp, typename Proj>
constexpr bool compares()
{
    if constexpr (std::is_invocable_v<Proj&, T&>) {
        using Key = std::invoke_result_t<Proj&, T&>;
        if constexpr (std::is_invocable_v<Comp&, Key, Key>) {
            return std::is_constructible_v<bool, std::invoke_result_t<Comp&, Key, Key>>;
        }
    }
    return false;
}

// Whether the comparator takes the projected elements as const: the sort compares
// elements it holds as const (as std::stable_sort does), which a comparator of T& cannot
// take. Keys that are values (a projection's result, a proxy) are always taken.
template <typename T, typename Comp, typename Proj>
constexpr bool compares_const()
{
    using Key = std::invoke_result_t<Proj&, T&>;
    if constexpr (std::is_lvalue_reference_v<Key>) {
        using Const = const std::remove_reference_t<Key>&;
        return std::is_invocable_v<Comp&, Const, Const>;
    } else {
        return true;
    }
}

// The elements between two iterators, the comparator and the projection, for a face that
// only reads the elements (stable_argsort).
template <typename It, typename Comp, typename Proj>
constexpr bool check_readable_elements()
{
    using T = value_of<It>;
    if constexpr (!is_random_access_iterator<It>()) {
        static_assert(is_random_access_iterator<It>(),
                      "msort: the iterators must be random-access (a std::vector's, "
                      "a std::deque's, a std::array's, pointers); a std::list's are not: sort the "
                      "list with its own sort(), or its elements in a std::vector");
        return false;
    } else if constexpr (!std::is_invocable_v<Proj&, T&>) {
        static_assert(std::is_invocable_v<Proj&, T&>,
                      "msort: the projection cannot be called with an element");
        return false;
    } else if constexpr (!compares<T, Comp, Proj>()) {
        static_assert(compares<T, Comp, Proj>(),
                      "msort: the comparator cannot compare two elements: "
                      "comp(proj(a), proj(b)) must be callable and give a bool");
        return false;
    } else if constexpr (!compares_const<T, Comp, Proj>()) {
        static_assert(compares_const<T, Comp, Proj>(),
                      "msort: the comparator takes non-const references: it must take the "
                      "elements as const T& (or by value), as std::stable_sort's must");
        return false;
    } else {
        return true;
    }
}

// The same, for a face that sorts them.
template <typename It, typename Comp, typename Proj>
constexpr bool check_elements()
{
    if constexpr (is_random_access_iterator<It>() && !is_writable<It>()) {
        static_assert(is_writable<It>(),
                      "msort: the elements are const (a const container's "
                      "iterators, or cbegin() and cend()): they cannot be sorted");
        return false;
    } else {
        return check_readable_elements<It, Comp, Proj>();
    }
}

// (first, last, scratch_first, comp, proj)
template <typename It, typename ScratchIt, typename Comp, typename Proj>
constexpr bool check_lent_form()
{
    if constexpr (!check_elements<It, Comp, Proj>()) {
        return false;
    } else if constexpr (!is_random_access_iterator<ScratchIt>()) {
        static_assert(is_random_access_iterator<ScratchIt>(),
                      "msort::stable_sort: the scratch iterator must be random-access");
        return false;
    } else if constexpr (!std::is_same_v<value_of<It>, value_of<ScratchIt>>) {
        static_assert(std::is_same_v<value_of<It>, value_of<ScratchIt>>,
                      "msort::stable_sort: the scratch must have the elements' value type");
        return false;
    } else if constexpr (!is_writable<ScratchIt>()) {
        static_assert(is_writable<ScratchIt>(),
                      "msort::stable_sort: the scratch's elements are const: the sort writes "
                      "to them");
        return false;
    } else {
        return true;
    }
}

// What takes the place of the comparator in a form without a scratch, but is a scratch.
template <typename Comp>
constexpr bool check_not_a_scratch()
{
    if constexpr (std::is_null_pointer_v<Comp>) {
        static_assert(!std::is_null_pointer_v<Comp>,
                      "msort::stable_sort: nullptr is no scratch: lend a pointer to as many "
                      "elements as are sorted, or leave the scratch out to have one allocated");
        return false;
    } else if constexpr (is_range<Comp>()) {
        static_assert(!is_range<Comp>(),
                      "msort::stable_sort: a container where the scratch iterator goes: pass "
                      "its begin() (the range forms of C++20 take the container itself)");
        return false;
    } else {
        return true;
    }
}

// (first, last, comp, proj)
template <typename It, typename Comp, typename Proj>
constexpr bool check_allocating_form()
{
    if constexpr (!check_not_a_scratch<Comp>()) {
        return false;
    } else {
        return check_elements<It, Comp, Proj>();
    }
}

// (first, last, out_first, comp, proj) of stable_argsort: the range is only read; the
// positions are written to the output as its value type.
template <typename It, typename OutIt, typename Comp, typename Proj>
constexpr bool check_argsort_form()
{
    using Out = std::remove_cv_t<value_of<OutIt>>;
    if constexpr (!check_readable_elements<It, Comp, Proj>()) {
        return false;
    } else if constexpr (!std::is_integral_v<Out> || std::is_same_v<Out, bool>) {
        static_assert(std::is_integral_v<Out> && !std::is_same_v<Out, bool>,
                      "msort::stable_argsort: the output's value type must be an integer type "
                      "(the positions are written as it)");
        return false;
    } else if constexpr (!std::is_assignable_v<typename std::iterator_traits<OutIt>::reference,
                                               Out>) {
        static_assert(std::is_assignable_v<typename std::iterator_traits<OutIt>::reference, Out>,
                      "msort::stable_argsort: the output's elements are const: the positions are "
                      "written to them");
        return false;
    } else {
        return true;
    }
}

// (keys_first, keys_last, values_first, comp, proj) of stable_sort_by_key.
template <typename KeysIt, typename ValuesIt, typename Comp, typename Proj>
constexpr bool check_sort_by_key_form()
{
    if constexpr (!check_elements<KeysIt, Comp, Proj>()) {
        return false;
    } else if constexpr (!is_random_access_iterator<ValuesIt>()) {
        static_assert(is_random_access_iterator<ValuesIt>(),
                      "msort::stable_sort_by_key: the values' iterator must be random-access");
        return false;
    } else if constexpr (!is_writable<ValuesIt>()) {
        static_assert(is_writable<ValuesIt>(),
                      "msort::stable_sort_by_key: the values are const: they are put in the "
                      "keys' order");
        return false;
    } else {
        return true;
    }
}

// A range form called in C++17.
template <typename Range>
constexpr bool check_range_form_language()
{
#if __cplusplus >= 202002L
    // C++20, but a standard library without std::ranges (libc++ before 15 declares no
    // __cpp_lib_ranges).
    static_assert(!is_range<Range>(),
                  "msort: the range forms need the standard library's std::ranges "
                  "(__cpp_lib_ranges), which this one does not declare: pass the range's "
                  "iterators: msort::stable_sort(range.begin(), range.end(), ...)");
#else
    static_assert(!is_range<Range>(),
                  "msort: the range forms need C++20; in C++17 pass the range's "
                  "iterators: msort::stable_sort(range.begin(), range.end(), ...)");
#endif
    return false;
}

#ifdef MSORT_HAS_RANGES

// The range, the comparator and the projection, for a face that only reads the range.
template <typename Range, typename Comp, typename Proj>
constexpr bool check_readable_range()
{
    if constexpr (!std::ranges::random_access_range<Range>) {
        static_assert(std::ranges::random_access_range<Range>,
                      "msort: the range must be random-access (a std::vector, "
                      "std::deque, std::array, std::span, a built-in array); a std::list is "
                      "not: sort it with its own sort(), or its elements in a std::vector");
        return false;
    } else if constexpr (!std::indirect_strict_weak_order<
                             Comp, std::projected<std::ranges::iterator_t<Range>, Proj>> &&
                         !compares<std::ranges::range_value_t<Range>, Comp, Proj>()) {
        // std::indirect_strict_weak_order also refuses proxies that std::stable_sort takes
        // (std::vector<bool>'s bits before C++23): those are read as the iterator forms
        // read them.
        static_assert(
            std::indirect_strict_weak_order<Comp,
                                            std::projected<std::ranges::iterator_t<Range>, Proj>>,
            "msort: the comparator cannot order the elements: "
            "comp(proj(a), proj(b)) must be callable and give a bool "
            "(std::indirect_strict_weak_order)");
        return false;
    } else if constexpr (!compares_const<std::ranges::range_value_t<Range>, Comp, Proj>()) {
        static_assert(compares_const<std::ranges::range_value_t<Range>, Comp, Proj>(),
                      "msort: the comparator takes non-const references: it must take the "
                      "elements as const T& (or by value), as std::stable_sort's must");
        return false;
    } else {
        return true;
    }
}

// The same, for a face that sorts the range.
template <typename Range, typename Comp, typename Proj>
constexpr bool check_range()
{
    if constexpr (std::ranges::random_access_range<Range> &&
                  !is_writable<std::ranges::iterator_t<Range>>()) {
        static_assert(is_writable<std::ranges::iterator_t<Range>>(),
                      "msort: the range's elements are const (a const container, "
                      "or a view of one): they cannot be sorted");
        return false;
    } else {
        return check_readable_range<Range, Comp, Proj>();
    }
}

// (range, out, comp, proj) of stable_argsort.
template <typename Range, typename Out, typename Comp, typename Proj>
constexpr bool check_argsort_range_form()
{
    if constexpr (!check_readable_range<Range, Comp, Proj>()) {
        return false;
    } else if constexpr (!std::ranges::random_access_range<Out> || !std::ranges::sized_range<Out>) {
        static_assert(std::ranges::random_access_range<Out> && std::ranges::sized_range<Out>,
                      "msort::stable_argsort: the output must be a random-access range that "
                      "knows its size (a std::vector, std::array, std::span, a built-in array)");
        return false;
    } else {
        return check_argsort_form<std::ranges::iterator_t<Range>, std::ranges::iterator_t<Out>,
                                  Comp, Proj>();
    }
}

// (keys, values, comp, proj) of stable_sort_by_key.
template <typename Keys, typename Values, typename Comp, typename Proj>
constexpr bool check_sort_by_key_range_form()
{
    if constexpr (!check_range<Keys, Comp, Proj>()) {
        return false;
    } else if constexpr (!std::ranges::random_access_range<Values> ||
                         !std::ranges::sized_range<Values>) {
        static_assert(
            std::ranges::random_access_range<Values> && std::ranges::sized_range<Values>,
            "msort::stable_sort_by_key: the values must be a random-access range that knows "
            "its size (a std::vector, std::array, std::span, a built-in array)");
        return false;
    } else if constexpr (!is_writable<std::ranges::iterator_t<Values>>()) {
        static_assert(is_writable<std::ranges::iterator_t<Values>>(),
                      "msort::stable_sort_by_key: the values are const: they are put in the "
                      "keys' order");
        return false;
    } else {
        return true;
    }
}

// (range, scratch, comp, proj)
template <typename Range, typename Scratch, typename Comp, typename Proj>
constexpr bool check_lent_range_form()
{
    using T = std::ranges::range_value_t<Range>;
    if constexpr (!check_range<Range, Comp, Proj>()) {
        return false;
    } else if constexpr (!std::ranges::random_access_range<Scratch> ||
                         !std::ranges::sized_range<Scratch>) {
        static_assert(
            std::ranges::random_access_range<Scratch> && std::ranges::sized_range<Scratch>,
            "msort::stable_sort: the scratch must be a random-access range that "
            "knows its size (a std::vector, std::array, std::span, a built-in array)");
        return false;
    } else if constexpr (!std::is_same_v<std::ranges::range_value_t<Scratch>, T>) {
        static_assert(std::is_same_v<std::ranges::range_value_t<Scratch>, T>,
                      "msort::stable_sort: the scratch must have the elements' value type");
        return false;
    } else if constexpr (!scratch_for<Scratch, Range> &&
                         !is_writable<std::ranges::iterator_t<Scratch>>()) {
        static_assert(scratch_for<Scratch, Range>,
                      "msort::stable_sort: the scratch's elements are const: the sort writes "
                      "to them");
        return false;
    } else {
        return true;
    }
}

// (range, comp, proj)
template <typename Range, typename Comp, typename Proj>
constexpr bool check_allocating_range_form()
{
    if constexpr (!check_not_a_scratch<Comp>()) {
        return false;
    } else {
        return check_range<Range, Comp, Proj>();
    }
}

#endif

// ---- The scratch, at run time -------------------------------------------------------------

// Where the element that a contiguous iterator points to lies.
template <typename It>
auto* address_of(It it)
{
#ifdef MSORT_HAS_RANGES
    return std::to_address(it);
#else
    return std::addressof(*it);
#endif
}

// Refuses, before anything is touched, a scratch that cannot hold count elements beside
// the values: a null pointer, or (both arrays contiguous) one that shares memory with the
// values, where the merges would overwrite elements not yet read. An iterator that is not
// contiguous (a std::deque's) cannot be checked. Nothing is sorted below two elements,
// and no scratch is then used.
template <typename It, typename ScratchIt>
void check_scratch(It first, Index count, ScratchIt scratch)
{
    if (count < 2) {
        return;
    }
    if constexpr (std::is_pointer_v<ScratchIt>) {
        if (scratch == nullptr) {
            throw std::invalid_argument("msort::stable_sort: the scratch pointer is null");
        }
    }
    if constexpr (is_contiguous<It>() && is_contiguous<ScratchIt>()) {
        // std::less orders any two pointers, even into different arrays, where < does not
        // (std::less<> as std::less<T*>: the same total order).
        const std::less<> before;
        const auto* values = address_of(first);
        const auto* lent = address_of(scratch);
        if (before(lent, values + count) && before(values, lent + count)) {
            throw std::invalid_argument("msort::stable_sort: the scratch overlaps the values");
        }
    }
}

// The same for a scratch range, which must also be as long as the values.
template <typename It, typename ScratchIt>
void check_scratch_range(It first, Index count, ScratchIt scratch, Index scratch_count)
{
    if (scratch_count < count) {
        throw std::length_error("msort::stable_sort: the scratch is shorter than the range");
    }
    check_scratch(first, count, scratch);
}

}  // namespace MSORT_LANGUAGE
}  // namespace msort::detail

#endif
