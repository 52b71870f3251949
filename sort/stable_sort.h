#ifndef MERGE_SORT_STABLE_SORT_H
#define MERGE_SORT_STABLE_SORT_H

// msort::stable_sort: the merge sort for any element type, comparator and projection.
//
//   msort::stable_sort(first, last, scratch_first, comp = {}, proj = {})
//   msort::stable_sort(range, scratch_range, comp = {}, proj = {})        C++20
//   msort::stable_sort(first, last, comp = {}, proj = {})                 allocates
//   msort::stable_sort(range, comp = {}, proj = {})                       C++20, allocates
//   msort::stable_sort(policy, ...)        each of the above on several threads (parallel_sort.h)
//
// Sorts [first, last) stably by comp(proj(a), proj(b)), std::less<> and the identity by
// default, with a top-down merge sort: every range split at its center (the left half
// getting the extra element), both halves sorted, then merged; on equal keys the left
// half's element comes first. The caller lends the scratch: at least last - first
// elements of the same value type, which the sort move-assigns to; it allocates
// nothing, and afterwards the scratch elements are valid but unspecified. The forms
// without a scratch allocate one once (a std::vector of last - first default-constructed
// elements) and then do the same.
//
// Elements are moved, never copied, so move-only types sort. Contiguous arrays of
// int32, uint32, float, int64, uint64 and double, with the identity projection and
// std::less or std::greater (typed, transparent or std::ranges), go to the library's
// merge kernels (vector ones where the processor has them; linking merge_sort::merge_sort
// is then needed); everything else is sorted by the template merges below.
//
// Faults:
// - a comparison, projection or move that throws: the exception reaches the caller, and
//   [first, last) then holds each of its elements exactly once, in an unspecified order
//   (should a move throw again while the elements are being put back, that exception
//   leaves instead and this no longer holds);
// - a comparator that is no strict weak order (random answers, <=, NaNs under
//   std::less): the sort reads and writes only the two ranges, ends, and leaves a
//   permutation of the input, in an unspecified order;
// - a null scratch pointer: std::invalid_argument; a scratch range shorter than the range:
//   std::length_error. Either is thrown before anything is touched.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#if __has_include(<version>)
#include <version>
#endif
#if defined(__cpp_lib_ranges) && defined(__cpp_lib_concepts)
#define MSORT_HAS_RANGES 1
#define MSORT_LANGUAGE cxx20
#include <concepts>
#include <ranges>
#else
#define MSORT_LANGUAGE cxx17
#endif

#include "merge_recursion.h"
#include "sort_numbers.h"

namespace msort {

// The projection that changes nothing (std::identity before C++20).
struct identity {
    using is_transparent = void;
    template <typename T>
    constexpr T&& operator()(T&& value) const noexcept
    {
        return std::forward<T>(value);
    }
};

// What follows differs between C++17 and C++20 (the range forms, and how a contiguous
// iterator is told), so each language has an inline namespace of its own: a program
// whose files are compiled as both still has one definition of each.
namespace detail {
inline namespace MSORT_LANGUAGE {

template <typename It>
using value_of = typename std::iterator_traits<It>::value_type;

// A function pointer has iterator_traits too, before C++20: its value type is no object.
template <typename It, typename = void>
struct random_access_check : std::false_type {
    // Anything but a random-access iterator to objects.
};
template <typename It>
struct random_access_check<
    It, std::enable_if_t<std::is_base_of_v<std::random_access_iterator_tag,
                                           typename std::iterator_traits<It>::iterator_category> &&
                         std::is_object_v<typename std::iterator_traits<It>::value_type>>>
    : std::true_type {
    // A random-access iterator whose value type is an object.
};

template <typename It>
constexpr bool is_random_access_iterator()
{
    return random_access_check<It>::value;
}

// The two ends of an iterator range: one random-access iterator type, once arrays have
// decayed to pointers. Two arrays are no such pair but two ranges, which only the range
// forms take: (values, scratch) must never sort the memory between them.
template <typename First, typename Last>
constexpr bool is_iterator_pair()
{
    using It = std::decay_t<First>;
    return std::is_same_v<It, std::decay_t<Last>> && is_random_access_iterator<It>() &&
           !(std::is_array_v<std::remove_reference_t<First>> &&
             std::is_array_v<std::remove_reference_t<Last>>);
}

// Iterators whose elements lie next to each other in memory, so that the kernels can
// take their address.
template <typename It>
constexpr bool is_contiguous()
{
#ifdef MSORT_HAS_RANGES
    return std::contiguous_iterator<It>;
#else
    using T = value_of<It>;
    return std::is_pointer_v<It> || std::is_same_v<It, typename std::vector<T>::iterator>;
#endif
}

template <typename T>
constexpr bool has_kernel()
{
    return std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t> ||
           std::is_same_v<T, float> || std::is_same_v<T, std::int64_t> ||
           std::is_same_v<T, std::uint64_t> || std::is_same_v<T, double>;
}

template <typename Proj>
constexpr bool is_identity()
{
#ifdef MSORT_HAS_RANGES
    return std::is_same_v<Proj, identity> || std::is_same_v<Proj, std::identity>;
#else
    return std::is_same_v<Proj, identity>;
#endif
}

template <typename Comp, typename T>
constexpr bool is_less()
{
#ifdef MSORT_HAS_RANGES
    if constexpr (std::is_same_v<Comp, std::ranges::less>) {
        return true;
    }
#endif
    return std::is_same_v<Comp, std::less<T>> || std::is_same_v<Comp, std::less<>>;
}

template <typename Comp, typename T>
constexpr bool is_greater()
{
#ifdef MSORT_HAS_RANGES
    if constexpr (std::is_same_v<Comp, std::ranges::greater>) {
        return true;
    }
#endif
    return std::is_same_v<Comp, std::greater<T>> || std::is_same_v<Comp, std::greater<>>;
}

// Whether comp(proj(a), proj(b)), made a bool, cannot throw.
template <typename Comp, typename Proj, typename A, typename B>
constexpr bool nothrow_comparison()
{
    if constexpr (std::is_nothrow_invocable_v<Proj&, A> && std::is_nothrow_invocable_v<Proj&, B>) {
        using FirstKey = std::invoke_result_t<Proj&, A>;
        using SecondKey = std::invoke_result_t<Proj&, B>;
        if constexpr (std::is_nothrow_invocable_v<Comp&, FirstKey, SecondKey>) {
            return noexcept(static_cast<bool>(
                std::declval<std::invoke_result_t<Comp&, FirstKey, SecondKey>>()));
        }
    }
    return false;
}

// The comparison the sort orders by: comp(proj(a), proj(b)).
template <typename Comp, typename Proj>
struct Before {
    Comp& comp;
    Proj& proj;

    template <typename A, typename B>
    bool operator()(A&& a, B&& b) const noexcept(nothrow_comparison<Comp, Proj, A, B>())
    {
        return static_cast<bool>(std::invoke(comp, std::invoke(proj, std::forward<A>(a)),
                                             std::invoke(proj, std::forward<B>(b))));
    }
};

// Small trivially copyable elements are merged without branches: a comparison's result
// picks which element is copied by arithmetic on an index. Copies leave the input as it
// was, which also makes a throw harmless. Others are moved, one branch a step.
template <typename T>
constexpr bool branch_free()
{
    return std::is_trivially_copyable_v<T> && std::is_trivially_copy_assignable_v<T> &&
           sizeof(T) <= 32;
}

// Moves in[0 .. count) to out[0 .. count). Should a move throw, what was moved goes
// back first, so that every element is in `in` again.
template <typename In, typename Out>
void move_all(In in, Out out, Index count)
{
    Index k = 0;
    try {
        for (; k < count; ++k) {
            out[k] = std::move(in[k]);
        }
    } catch (...) {
        for (Index i = 0; i < k; ++i) {
            in[i] = std::move(out[i]);
        }
        throw;
    }
}

// The merge from both ends at once, for branch-free elements: the front takes the
// count / 2 smallest, the back the count / 2 largest, two independent chains. Neither
// half is shorter than count / 2, so neither chain can leave its runs whatever the
// comparator answers. Only a strict weak order makes the two chains meet exactly; where
// they do not, false is returned and the merge is redone one way (`in` is unchanged).
//
// Each chain goes BLOCK steps at a time, and first looks whether the next BLOCK elements
// of one run all come before the other run's head (from the back: after its tail); if
// so they are copied as they are. The long equal stretches of input with few distinct
// keys then cost a copy; on random input the look is nearly always "no", a branch that
// is well predicted.
template <typename In, typename Out, typename Less>
bool merge_from_both_ends(In in, Out out, Index left_count, Index count, const Less& before)
{
    constexpr Index BLOCK = 8;
    Index front_left = 0;
    Index front_right = left_count;
    Index back_left = left_count - 1;
    Index back_right = count - 1;
    Index front_out = 0;
    Index back_out = count - 1;
    // One step of each chain; on a tie the front takes the left element and the back
    // the right one.
    const auto front_step = [&] {
        const auto right_first = static_cast<Index>(before(in[front_right], in[front_left]));
        out[front_out++] = in[front_left + (right_first * (front_right - front_left))];
        front_right += right_first;
        front_left += 1 - right_first;
    };
    const auto back_step = [&] {
        const auto left_last = static_cast<Index>(before(in[back_right], in[back_left]));
        out[back_out--] = in[back_right + (left_last * (back_left - back_right))];
        back_left -= left_last;
        back_right -= 1 - left_last;
    };
    const auto copy_block = [&](Index from, Index to) {
        for (Index k = 0; k < BLOCK; ++k) {
            out[to + k] = in[from + k];
        }
    };
    Index steps = count / 2;  // for each chain
    for (; steps >= BLOCK; steps -= BLOCK) {
        // The far end of a block is checked against its run's end; the heads lie inside
        // their runs while a chain has steps to go.
        if (front_left + BLOCK <= left_count &&
            !before(in[front_right], in[front_left + BLOCK - 1])) {
            copy_block(front_left, front_out);
            front_left += BLOCK;
            front_out += BLOCK;
        } else if (front_right + BLOCK <= count &&
                   before(in[front_right + BLOCK - 1], in[front_left])) {
            copy_block(front_right, front_out);
            front_right += BLOCK;
            front_out += BLOCK;
        } else {
            for (Index k = 0; k < BLOCK; ++k) {
                front_step();
            }
        }
        if (back_left - BLOCK + 1 >= 0 && before(in[back_right], in[back_left - BLOCK + 1])) {
            copy_block(back_left - BLOCK + 1, back_out - BLOCK + 1);
            back_left -= BLOCK;
            back_out -= BLOCK;
        } else if (back_right - BLOCK + 1 >= left_count &&
                   !before(in[back_right - BLOCK + 1], in[back_left])) {
            copy_block(back_right - BLOCK + 1, back_out - BLOCK + 1);
            back_right -= BLOCK;
            back_out -= BLOCK;
        } else {
            for (Index k = 0; k < BLOCK; ++k) {
                back_step();
            }
        }
    }
    for (; steps > 0; --steps) {
        front_step();
        back_step();
    }
    if (count % 2 == 0) {
        return front_left == back_left + 1 && front_right == back_right + 1;
    }
    // One element left, in one of the runs.
    if (front_left == back_left && front_right == back_right + 1) {
        out[front_out] = in[front_left];
        return true;
    }
    if (front_left == back_left + 1 && front_right == back_right) {
        out[front_out] = in[front_right];
        return true;
    }
    return false;
}

// The plain merge, one way, checking both bounds on every step, so that any comparator
// leaves a permutation. Should a comparison or a move throw, the elements already moved
// out go back into the places emptied in `in`.
template <typename In, typename Out, typename Less>
void merge_forward(In in, Out out, Index left_count, Index count, const Less& before)
{
    Index left = 0;
    Index right = left_count;
    Index at = 0;
    try {
        while (left < left_count && right < count) {
            if (before(in[right], in[left])) {
                out[at] = std::move(in[right]);
                ++right;
            } else {
                out[at] = std::move(in[left]);
                ++left;
            }
            ++at;
        }
        for (; left < left_count; ++left, ++at) {
            out[at] = std::move(in[left]);
        }
        for (; right < count; ++right, ++at) {
            out[at] = std::move(in[right]);
        }
    } catch (...) {
        // in[0 .. left) and in[left_count .. right) were moved to out[0 .. at): each goes
        // back to one of those places, not necessarily its own (the order is lost, which
        // a throw allows, but no element is).
        Index from = 0;
        for (Index i = 0; i < left; ++i) {
            in[i] = std::move(out[from++]);
        }
        for (Index i = left_count; i < right; ++i) {
            in[i] = std::move(out[from++]);
        }
        throw;
    }
}

// Whether neither a move nor a comparison of T can throw.
template <typename T, typename Comp, typename Proj>
constexpr bool nothrow_steps()
{
    return std::is_nothrow_move_assignable_v<T> && nothrow_comparison<Comp, Proj, T&, T&>();
}

// The steps of the recursion over any random-access iterators.
template <typename It, typename ScratchIt, typename Comp, typename Proj>
class TemplateSteps {
    using T = value_of<It>;

public:
    // Where neither a move nor a comparison can throw, the recursion's guards vanish.
    static constexpr bool MAY_THROW = !nothrow_steps<T, Comp, Proj>();

    TemplateSteps(It values, ScratchIt scratch, Comp& comp, Proj& proj)
        : values_(values), scratch_(scratch), before_{comp, proj}
    {
    }

    // Branch-free sorts take two or three elements whole; moved elements go one at a
    // time, so that the merges hold every way a throw can go.
    [[nodiscard]] static constexpr Index short_range() { return branch_free<T>() ? 3 : 1; }

    void sort_short(Index first, Index count, bool into_scratch)
    {
        if constexpr (branch_free<T>()) {
            if (into_scratch) {
                sort_few(values_ + first, scratch_ + first, count);
            } else {
                sort_few(values_ + first, values_ + first, count);
            }
        } else if (into_scratch) {
            scratch_[first] = std::move(values_[first]);
        }
    }

    void merge(Index first, Index left_count, Index count, bool into_scratch)
    {
        if (into_scratch) {
            merge_halves(values_ + first, scratch_ + first, left_count, count);
        } else {
            merge_halves(scratch_ + first, values_ + first, left_count, count);
        }
    }

    void return_to_values(Index first, Index count)
    {
        for (Index i = first; i < first + count; ++i) {
            values_[i] = std::move(scratch_[i]);
        }
    }

private:
    // Two or three elements, read before anything is written, so `out` may be `in`: the
    // pair first, then the third merged with it, as the halving would do.
    template <typename In, typename Out>
    void sort_few(In in, Out out, Index count) const
    {
        const T a = in[0];
        const T b = in[1];
        const bool swapped = before_(b, a);
        const T low = swapped ? b : a;
        const T high = swapped ? a : b;
        if (count == 2) {
            out[0] = low;
            out[1] = high;
            return;
        }
        const T c = in[2];
        // The three orders differ, whatever clang-tidy's branch-clone check says.
        if (before_(c, low)) {  // NOLINT(bugprone-branch-clone)
            out[0] = c;
            out[1] = low;
            out[2] = high;
        } else if (before_(c, high)) {
            out[0] = low;
            out[1] = c;
            out[2] = high;
        } else {
            out[0] = low;
            out[1] = high;
            out[2] = c;
        }
    }

    template <typename In, typename Out>
    void merge_halves(In in, Out out, Index left_count, Index count) const
    {
        const Index right_count = count - left_count;
        if (!before_(in[left_count], in[left_count - 1])) {
            // Already in order.
            move_all(in, out, count);
        } else if (before_(in[count - 1], in[0])) {
            // The right half wholly before the left: the two swap places.
            move_all(in + left_count, out, right_count);
            try {
                move_all(in, out + right_count, left_count);
            } catch (...) {
                for (Index i = 0; i < right_count; ++i) {
                    in[left_count + i] = std::move(out[i]);
                }
                throw;
            }
        } else if constexpr (branch_free<T>()) {
            if (!merge_from_both_ends(in, out, left_count, count, before_)) {
                merge_forward(in, out, left_count, count, before_);
            }
        } else {
            merge_forward(in, out, left_count, count, before_);
        }
    }

    It values_;
    ScratchIt scratch_;
    Before<Comp, Proj> before_;
};

// Whether the kernels take this sort, and in which order.
template <typename It, typename ScratchIt, typename Comp, typename Proj>
constexpr bool takes_kernel()
{
    using T = value_of<It>;
    if constexpr (has_kernel<T>() && std::is_same_v<value_of<ScratchIt>, T>) {
        return is_contiguous<It>() && is_contiguous<ScratchIt>() && is_identity<Proj>() &&
               (is_less<Comp, T>() || is_greater<Comp, T>());
    }
    return false;
}

// The key path (key_sort.h): records by a number key on the kernels, where the lent
// scratch holds what it needs, and number arrays the kernels decline; false where the
// template merge is to sort.
template <typename It, typename ScratchIt, typename Comp, typename Proj>
bool sort_by_number_keys(It first, Index count, ScratchIt scratch, Comp& comp, Proj& proj);

template <typename It, typename ScratchIt, typename Comp, typename Proj>
void sort_with_scratch(It first, Index count, ScratchIt scratch, Comp& comp, Proj& proj)
{
    if (count < 2) {
        return;
    }
    if constexpr (takes_kernel<It, ScratchIt, Comp, Proj>()) {
        using T = value_of<It>;
        const Order order = is_less<Comp, T>() ? Order::ascending : Order::descending;
        if (sort_numbers(std::addressof(*first), std::addressof(*scratch), count, order)) {
            return;
        }
    }
    if (sort_by_number_keys(first, count, scratch, comp, proj)) {
        return;
    }
    TemplateSteps<It, ScratchIt, Comp, Proj> steps(first, scratch, comp, proj);
    sort_into(steps, 0, count, false);
}

template <typename T>
std::vector<T> allocate_scratch(Index count)
{
    static_assert(std::is_default_constructible_v<T>,
                  "msort::stable_sort without a scratch default-constructs one: lend a scratch "
                  "for this type");
    return std::vector<T>(static_cast<std::size_t>(count < 2 ? 0 : count));
}

// The allocating forms (key_sort.h): the key path with memory of its own where it applies,
// else a scratch from allocate_scratch and sort_with_scratch.
template <typename It, typename Comp, typename Proj>
void sort_allocating(It first, Index count, Comp& comp, Proj& proj);

}  // namespace MSORT_LANGUAGE
}  // namespace detail

inline namespace MSORT_LANGUAGE {

// Sorts [first, last) with scratch_first[0 .. last - first) lent as working storage;
// allocates nothing.
template <typename First, typename Last, typename ScratchIt, typename Comp = std::less<>,
          typename Proj = identity,
          std::enable_if_t<detail::is_iterator_pair<First, Last>() &&
                               detail::is_random_access_iterator<ScratchIt>(),
                           int> = 0>
void stable_sort(First&& first, Last&& last, ScratchIt scratch_first, Comp comp = {},
                 Proj proj = {})
{
    using It = std::decay_t<First>;
    static_assert(std::is_same_v<detail::value_of<It>, detail::value_of<ScratchIt>>,
                  "msort::stable_sort: the scratch must have the elements' value type");
    const auto count = static_cast<detail::Index>(It(last) - It(first));
    if constexpr (std::is_pointer_v<ScratchIt>) {
        if (count >= 2 && scratch_first == nullptr) {
            throw std::invalid_argument("msort::stable_sort: the scratch pointer is null");
        }
    }
    detail::sort_with_scratch(It(first), count, scratch_first, comp, proj);
}

// Sorts [first, last) in a scratch it allocates once.
template <typename First, typename Last, typename Comp = std::less<>, typename Proj = identity,
          std::enable_if_t<detail::is_iterator_pair<First, Last>() &&
                               !detail::is_random_access_iterator<Comp>(),
                           int> = 0>
void stable_sort(First&& first, Last&& last, Comp comp = {}, Proj proj = {})
{
    using It = std::decay_t<First>;
    const auto count = static_cast<detail::Index>(It(last) - It(first));
    detail::sort_allocating(It(first), count, comp, proj);
}

#ifdef MSORT_HAS_RANGES

// The clang-format releases in use lay concepts and requires-clauses out badly.
// clang-format off

// What the range forms ask of their arguments, named so that a wrong argument says which.
template <typename Range, typename Comp, typename Proj>
concept sortable_range =
    std::ranges::random_access_range<Range> &&
    std::sortable<std::ranges::iterator_t<Range>, Comp, Proj>;

template <typename Scratch, typename Range>
concept scratch_for =
    std::ranges::random_access_range<Scratch> && std::ranges::sized_range<Scratch> &&
    std::same_as<std::ranges::range_value_t<Scratch>, std::ranges::range_value_t<Range>> &&
    std::indirectly_movable<std::ranges::iterator_t<Range>, std::ranges::iterator_t<Scratch>> &&
    std::indirectly_movable<std::ranges::iterator_t<Scratch>, std::ranges::iterator_t<Range>>;

// Sorts `range` with `scratch` lent as working storage; allocates nothing. A scratch
// shorter than the range throws std::length_error, before anything is touched.
template <std::ranges::random_access_range Range, typename Scratch,
          typename Comp = std::ranges::less, typename Proj = std::identity>
    requires sortable_range<Range, Comp, Proj> && scratch_for<Scratch, Range>
void stable_sort(Range&& range, Scratch&& scratch, Comp comp = {}, Proj proj = {})
{
    const auto count = static_cast<detail::Index>(std::ranges::distance(range));
    if (static_cast<detail::Index>(std::ranges::size(scratch)) < count) {
        throw std::length_error("msort::stable_sort: the scratch is shorter than the range");
    }
    detail::sort_with_scratch(std::ranges::begin(range), count, std::ranges::begin(scratch), comp,
                              proj);
}

// Sorts `range` in a scratch it allocates once.
template <std::ranges::random_access_range Range, typename Comp = std::ranges::less,
          typename Proj = std::identity>
    requires sortable_range<Range, Comp, Proj> && (!std::ranges::range<Comp>)
void stable_sort(Range&& range, Comp comp = {}, Proj proj = {})
{
    const auto count = static_cast<detail::Index>(std::ranges::distance(range));
    detail::sort_allocating(std::ranges::begin(range), count, comp, proj);
}

// clang-format on

#endif

}  // namespace MSORT_LANGUAGE
}  // namespace msort

// The key path, argsort and sort-by-key.
#include "key_sort.h"
// The same sorts on several threads, with an execution policy first.
#include "parallel_sort.h"

#endif
