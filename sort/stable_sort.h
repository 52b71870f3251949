#ifndef MERGE_SORT_STABLE_SORT_H
#define MERGE_SORT_STABLE_SORT_H

// msort::stable_sort: the merge sort for any element type, comparator and projection.
//
//   msort::stable_sort(first, last, scratch_first, comp = {}, proj = {})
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
// are valid but unspecified. The forms without a scratch allocate one once (a std::vector
// of last - first default-constructed elements) and then do the same.
//
// Elements are moved, never copied, so move-only types sort. Contiguous arrays of every
// integer type but bool, float and double, with the identity projection and std::less or
// std::greater (typed, transparent or std::ranges), go to the library's merge kernels
// (vector ones where the processor has them; linking merge_sort::merge_sort is then
// needed): the 32- and 64-bit ones as the fixed-width type of their size and signedness,
// the 8- and 16-bit ones by counting (counting_sort.h; short ones widened to int32 on the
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

#include "counting_sort.h"
#include "float_orders.h"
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

// Iterators whose elements lie next to each other in memory, so that the kernels can
// take their address.
template <typename It>
constexpr bool is_contiguous()
{
#ifdef MSORT_HAS_RANGES
    return std::contiguous_iterator<It>;
#else
    // std::vector<bool> packs its elements as bits: its iterator is no address.
    using T = value_of<It>;
    return std::is_pointer_v<It> ||
           (std::is_same_v<It, typename std::vector<T>::iterator> && !std::is_same_v<T, bool>);
#endif
}

// The integers that order as the kernels' types do: every one but bool (char's
// signedness is the platform's).
template <typename T>
constexpr bool is_integer()
{
    return std::is_integral_v<T> && !std::is_same_v<T, bool>;
}

// The kernels' own type for elements of type T: the type itself for float and double;
// for an integer, the fixed-width type of its size and signedness (long long and int64_t,
// long and int32_t or int64_t as the platform has it); void where there is none.
template <typename T, typename = void>
struct kernel_of {
    using type = void;
};
template <typename T>
struct kernel_of<T, std::enable_if_t<std::is_same_v<T, float> || std::is_same_v<T, double>>> {
    using type = T;
};
template <typename T>
struct kernel_of<T, std::enable_if_t<is_integer<T>() && sizeof(T) == 4>> {
    using type = std::conditional_t<std::is_signed_v<T>, std::int32_t, std::uint32_t>;
};
template <typename T>
struct kernel_of<T, std::enable_if_t<is_integer<T>() && sizeof(T) == 8>> {
    using type = std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>;
};
template <typename T>
using kernel_t = typename kernel_of<T>::type;

template <typename T>
constexpr bool has_kernel()
{
    return !std::is_void_v<kernel_t<T>>;
}

// The values as the kernels' type. An integer type and the fixed-width type of its size
// and signedness (long long and long, where both are 64 bits) have the same size,
// alignment and representation (two's complement, no padding), so the same bytes mean
// the same value: the kernels read and write them as their own type. Strictly, the
// aliasing rules let an object be accessed only through its own type (or its signed or
// unsigned twin), and long long is not long. Here the elements are accessed as the
// kernels' type only inside the compiled library, behind a call that the caller's
// compiler cannot see into, and the caller does not touch them meanwhile, so no
// optimiser ever sees both types' accesses to the same memory (link-time optimisation
// across the library and the program would; no build of this project's uses it).
template <typename T>
kernel_t<T>* as_kernel_type(T* values)
{
    if constexpr (std::is_same_v<T, kernel_t<T>>) {
        return values;
    } else {
        static_assert(sizeof(T) == sizeof(kernel_t<T>) && alignof(T) == alignof(kernel_t<T>));
        return reinterpret_cast<kernel_t<T>*>(values);
    }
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

// A comparison's result, hidden from the optimiser. Whatever the merges then pick by it is
// a move of one of the two elements, never "a < b ? a : b" over floating point, which
// compilers turn into a min instruction: under a flush-to-zero mode (-ffast-math's
// start-up code, or code that sets it) that reads a denormal as zero and writes the zero,
// so an element would be lost.
inline bool opaque(bool value) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    __asm__("" : "+r"(value));
#endif
    return value;
}

// Whether keys of this type are compared as integers, so that no floating-point min can
// come of a pick by their comparison: then the pick may stay a conditional move of the
// values, which is faster than one through a hidden result. Floating point and class
// types (which may hold floating point) are picked through opaque().
template <typename Key>
constexpr bool integer_key()
{
    using K = std::remove_cv_t<std::remove_reference_t<Key>>;
    return std::is_integral_v<K> || std::is_enum_v<K> || std::is_pointer_v<K>;
}

// The comparison the sort orders by: comp(proj(a), proj(b)).
template <typename Comp, typename Proj>
struct Before {
    Comp& comp;
    Proj& proj;

    template <typename A, typename B>
    bool operator()(A&& a, B&& b) const noexcept(nothrow_comparison<Comp, Proj, A, B>())
    {
        const bool result = static_cast<bool>(std::invoke(
            comp, std::invoke(proj, std::forward<A>(a)), std::invoke(proj, std::forward<B>(b))));
        if constexpr (integer_key<std::invoke_result_t<Proj&, A>>()) {
            return result;
        } else {
            return opaque(result);
        }
    }
};

// An iterator indexed by this library's Index, for iterators whose arithmetic takes only
// their own difference_type (an int, say): every offset is converted at the boundary, so
// the merges take any iterator that std::stable_sort takes. Iterators whose difference
// type is Index already are used as they are.
template <typename It>
class Indexed {
public:
    using difference_type = typename std::iterator_traits<It>::difference_type;

    explicit Indexed(It it) : it_(it) {}

    decltype(auto) operator[](Index k) const { return it_[static_cast<difference_type>(k)]; }
    Indexed operator+(Index k) const { return Indexed(it_ + static_cast<difference_type>(k)); }

private:
    It it_;
};

template <typename It>
using indexed_t =
    std::conditional_t<std::is_same_v<typename std::iterator_traits<It>::difference_type, Index>,
                       It, Indexed<It>>;

// Whether copying T is a plain copy of its bytes, which the merges and the key path may do
// by memcpy: trivially copyable types, and std::pair and std::tuple of such. Those two
// assign member by member in a hand-written operator= (to allow reference members), which
// makes them not trivially copyable, though their copy constructor and destructor are
// trivial and a copy of their members' bytes is a copy of them.
template <typename T>
struct copies_as_bytes : std::is_trivially_copyable<T> {
    // Any type: what the language says of it.
};
template <typename A, typename B>
struct copies_as_bytes<std::pair<A, B>>
    : std::bool_constant<copies_as_bytes<A>::value && copies_as_bytes<B>::value &&
                         std::is_trivially_copy_constructible_v<std::pair<A, B>> &&
                         std::is_trivially_destructible_v<std::pair<A, B>> &&
                         std::is_copy_assignable_v<std::pair<A, B>>> {
    // A pair of plain members.
};
template <typename... E>
struct copies_as_bytes<std::tuple<E...>>
    : std::bool_constant<(copies_as_bytes<E>::value && ...) &&
                         std::is_trivially_copy_constructible_v<std::tuple<E...>> &&
                         std::is_trivially_destructible_v<std::tuple<E...>> &&
                         std::is_copy_assignable_v<std::tuple<E...>>> {
    // A tuple of plain members.
};

template <typename T>
constexpr bool is_plain_copy()
{
    return copies_as_bytes<T>::value;
}

// Small elements that copy as bytes are merged without branches: a comparison's result
// picks which element is copied by arithmetic on an index. Copies leave the input as it
// was, which also makes a throw harmless. Others are moved, one branch a step.
template <typename T>
constexpr bool branch_free()
{
    return is_plain_copy<T>() && std::is_copy_assignable_v<T> && sizeof(T) <= 32;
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
        : values_(indexed_t<It>(values)),
          scratch_(indexed_t<ScratchIt>(scratch)),
          before_{comp, proj}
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

    indexed_t<It> values_;
    indexed_t<ScratchIt> scratch_;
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

// Whether float or double under total_order or nan_last (float_orders.h) go to the kernels:
// contiguous, not projected.
template <typename It, typename ScratchIt, typename Comp, typename Proj>
constexpr bool takes_float_order()
{
    using T = value_of<It>;
    if constexpr (has_float_bits<T>() && std::is_same_v<value_of<ScratchIt>, T>) {
        return is_contiguous<It>() && is_contiguous<ScratchIt>() && is_identity<Proj>() &&
               (is_total_order<Comp>() || is_nan_last<Comp>());
    }
    return false;
}

// The values' totalOrder keys, in their own memory (float_orders.h).
template <typename T>
float_bits_t<T>* as_total_order_keys(T* values)
{
    return reinterpret_cast<float_bits_t<T>*>(values);
}

// 8- and 16-bit integers have no kernels of their own: widened to int32, which orders
// them the same, they are sorted by its kernels.
template <typename It, typename ScratchIt, typename Comp, typename Proj>
constexpr bool takes_widened_kernel()
{
    using T = value_of<It>;
    if constexpr (is_integer<T>() && sizeof(T) <= 2 && std::is_same_v<value_of<ScratchIt>, T>) {
        return is_identity<Proj>() && (is_less<Comp, T>() || is_greater<Comp, T>());
    }
    return false;
}

// The steps of the recursion for the widened integers: each range of up to BLOCK
// elements is copied into int32 arrays on the stack, sorted there by the kernels (the
// same halving, the same merges), and narrowed back into the array the recursion wants
// it in; the merges above are the template's. Equal integers cannot be told apart, so
// the bytes are those of any stable sort. Descending order is ascending order of the
// negated values, which the int32 kernels have on every path.
template <typename It, typename ScratchIt, typename Comp, typename Proj>
class WidenedSteps {
public:
    static constexpr bool MAY_THROW = false;
    // Two int32 arrays of this length, 8 KiB, stay in the first-level cache.
    static constexpr Index BLOCK = 1024;

    WidenedSteps(It values, ScratchIt scratch, Comp& comp, Proj& proj, bool descending)
        : merges_(values, scratch, comp, proj),
          values_(indexed_t<It>(values)),
          scratch_(indexed_t<ScratchIt>(scratch)),
          sign_(descending ? -1 : 1)
    {
    }

    [[nodiscard]] static constexpr Index short_range() { return BLOCK; }

    void sort_short(Index first, Index count, bool into_scratch)
    {
        std::int32_t wide[2 * BLOCK];
        for (Index i = 0; i < count; ++i) {
            wide[i] = sign_ * static_cast<std::int32_t>(values_[first + i]);
        }
        sort_numbers(wide, wide + BLOCK, count, Order::ascending);
        if (into_scratch) {
            narrow(wide, scratch_ + first, count);
        } else {
            narrow(wide, values_ + first, count);
        }
    }

    void merge(Index first, Index left_count, Index count, bool into_scratch)
    {
        merges_.merge(first, left_count, count, into_scratch);
    }

    // Nothing throws, so nothing is ever put back.
    void return_to_values(Index /*first*/, Index /*count*/) {}

private:
    using T = value_of<It>;

    template <typename Out>
    void narrow(const std::int32_t* wide, Out out, Index count) const
    {
        for (Index i = 0; i < count; ++i) {
            out[i] = static_cast<T>(sign_ * wide[i]);
        }
    }

    TemplateSteps<It, ScratchIt, Comp, Proj> merges_;
    indexed_t<It> values_;
    indexed_t<ScratchIt> scratch_;
    std::int32_t sign_;
};

// 8- and 16-bit integers by counting (counting_sort.h), from the sizes where that is the
// faster; false, having touched nothing, below them. 8 bits leave the scratch untouched.
template <typename It, typename ScratchIt>
bool sort_by_counting(It first, Index count, ScratchIt scratch, bool descending)
{
    using T = value_of<It>;
    if constexpr (sizeof(T) == 1) {
        if (count >= COUNTING_MIN_8) {
            counting_sort_8<T>(indexed_t<It>(first), count, descending);
            return true;
        }
    } else {
        if (count >= COUNTING_MIN_16) {
            radix_sort_16<T>(indexed_t<It>(first), indexed_t<ScratchIt>(scratch), count,
                             descending);
            return true;
        }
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
    using T = value_of<It>;
    if constexpr (takes_kernel<It, ScratchIt, Comp, Proj>()) {
        const Order order = is_less<Comp, T>() ? Order::ascending : Order::descending;
        if (sort_numbers(as_kernel_type(std::addressof(*first)),
                         as_kernel_type(std::addressof(*scratch)), count, order)) {
            return;
        }
    } else if constexpr (takes_widened_kernel<It, ScratchIt, Comp, Proj>()) {
        // Counted (counting_sort.h), short ranges widened to the int32 kernels.
        if (sort_by_counting(first, count, scratch, is_greater<Comp, T>())) {
            return;
        }
        WidenedSteps<It, ScratchIt, Comp, Proj> steps(first, scratch, comp, proj,
                                                      is_greater<Comp, T>());
        sort_into(steps, 0, count, false);
        return;
    } else if constexpr (takes_float_order<It, ScratchIt, Comp, Proj>()) {
        T* const values = std::addressof(*first);
        T* const lent = std::addressof(*scratch);
        if constexpr (is_total_order<Comp>()) {
            // Every bit pattern has a key of its own: the keys' sort is the stable one.
            to_total_order_keys(values, count);
            if constexpr (std::is_same_v<Comp, total_order>) {
                std::less<> less;
                sort_with_scratch(as_total_order_keys(values), count, as_total_order_keys(lent),
                                  less, proj);
            } else {
                std::greater<> greater;
                sort_with_scratch(as_total_order_keys(values), count, as_total_order_keys(lent),
                                  greater, proj);
            }
            from_total_order_keys(values, count);
        } else {
            // The NaNs, all equal and after every number, go behind the numbers in their
            // order; the numbers are then sorted as std::less or std::greater sorts them.
            const Index numbers = numbers_before_nans(values, lent, count);
            if constexpr (std::is_same_v<Comp, nan_last>) {
                std::less<T> less;
                sort_with_scratch(values, numbers, lent, less, proj);
            } else {
                std::greater<T> greater;
                sort_with_scratch(values, numbers, lent, greater, proj);
            }
        }
        return;
    }
    if (sort_by_number_keys(first, count, scratch, comp, proj)) {
        return;
    }
    TemplateSteps<It, ScratchIt, Comp, Proj> steps(first, scratch, comp, proj);
    sort_into(steps, 0, count, false);
}

// ---- When no scratch can be had --------------------------------------------------------
//
// The same recursion, every merge done in place: the longer run is cut at its middle, the
// other where that key would go (ties to the left run), the two pieces between the cuts
// change places by a rotation, and each side is merged again the same way. O(n log^2 n)
// moves, no memory; every element stays in the range, so a throw loses none.

// Swaps at[i] and at[j] (elements of type T, or the proxies of std::vector<bool>) by
// moves; should a move throw, both are as they were first.
template <typename T, typename At>
void swap_elements(At at, Index i, Index j)
{
    T held = std::move(at[i]);
    try {
        at[i] = std::move(at[j]);
    } catch (...) {
        at[i] = std::move(held);
        throw;
    }
    try {
        at[j] = std::move(held);
    } catch (...) {
        at[j] = std::move(at[i]);
        at[i] = std::move(held);
        throw;
    }
}

template <typename T, typename At>
void reverse_elements(At at, Index first, Index last)
{
    for (--last; first < last; ++first, --last) {
        swap_elements<T>(at, first, last);
    }
}

template <typename It, typename Comp, typename Proj>
class InPlaceSteps {
public:
    static constexpr bool MAY_THROW = false;  // nothing lives outside the range

    InPlaceSteps(It values, Comp& comp, Proj& proj)
        : values_(indexed_t<It>(values)), before_{comp, proj}
    {
    }

    [[nodiscard]] static constexpr Index short_range() { return 1; }
    static void sort_short(Index /*first*/, Index /*count*/, bool /*into_scratch*/) {}

    // There is no other array: every range is merged where it lies.
    void merge(Index first, Index left_count, Index count, bool /*into_scratch*/)
    {
        merge_in_place(first, first + left_count, first + count);
    }

    static void return_to_values(Index /*first*/, Index /*count*/) {}

private:
    void merge_in_place(Index first, Index middle, Index last)
    {
        while (first < middle && middle < last) {
            if (last - first == 2) {
                if (before_(values_[middle], values_[first])) {
                    swap_elements<value_of<It>>(values_, first, middle);
                }
                return;
            }
            Index left_cut = 0;
            Index right_cut = 0;
            if (middle - first >= last - middle) {
                left_cut = first + ((middle - first) / 2);
                right_cut = first_not_before(middle, last, left_cut);  // right's smaller go first
            } else {
                right_cut = middle + ((last - middle) / 2);
                left_cut = first_after(first, middle, right_cut);  // left's equal stay first
            }
            reverse_elements<value_of<It>>(values_, left_cut, middle);
            reverse_elements<value_of<It>>(values_, middle, right_cut);
            reverse_elements<value_of<It>>(values_, left_cut, right_cut);
            const Index new_middle = left_cut + (right_cut - middle);
            merge_in_place(first, left_cut, new_middle);
            first = new_middle;
            middle = right_cut;
        }
    }

    // The first position in [low, high) whose element does not come before values_[key].
    [[nodiscard]] Index first_not_before(Index low, Index high, Index key) const
    {
        while (low < high) {
            const Index mid = low + ((high - low) / 2);
            if (before_(values_[mid], values_[key])) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        return low;
    }

    // The first position in [low, high) whose element comes after values_[key].
    [[nodiscard]] Index first_after(Index low, Index high, Index key) const
    {
        while (low < high) {
            const Index mid = low + ((high - low) / 2);
            if (before_(values_[key], values_[mid])) {
                high = mid;
            } else {
                low = mid + 1;
            }
        }
        return low;
    }

    indexed_t<It> values_;
    Before<Comp, Proj> before_;
};

// Sorts [first, first + count) without a scratch.
template <typename It, typename Comp, typename Proj>
void sort_in_place(It first, Index count, Comp& comp, Proj& proj)
{
    InPlaceSteps<It, Comp, Proj> steps(first, comp, proj);
    sort_into(steps, 0, count, false);
}

// count default-constructed elements, or none where the memory cannot be had.
template <typename T>
std::vector<T> scratch_if_any(Index count)
{
    static_assert(std::is_default_constructible_v<T>,
                  "msort::stable_sort without a scratch default-constructs one: lend a scratch "
                  "for this type");
    try {
        return std::vector<T>(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// Sorts 8- and 16-bit integers where the sort allocates anyway: in int32 arrays of its
// own (values and scratch, one allocation), wholly on the kernels, then narrowed back,
// which is faster than sorting them in a scratch of their type. Returns false, having
// touched nothing, where those arrays cannot be allocated.
template <typename It>
bool sort_widened(It first, Index count, bool descending)
{
    std::vector<std::int32_t> wide = scratch_if_any<std::int32_t>(2 * count);
    if (wide.empty()) {
        return false;
    }
    const std::int32_t sign = descending ? -1 : 1;
    for (Index i = 0; i < count; ++i) {
        wide[static_cast<std::size_t>(i)] =
            sign * static_cast<std::int32_t>(indexed_t<It>{first}[i]);
    }
    sort_numbers(wide.data(), wide.data() + count, count, Order::ascending);
    for (Index i = 0; i < count; ++i) {
        indexed_t<It>{first}[i] =
            static_cast<value_of<It>>(sign * wide[static_cast<std::size_t>(i)]);
    }
    return true;
}

// The forms without a scratch: one is allocated once (last - first default-constructed
// elements); where that memory cannot be had, the range is sorted in place, with the
// same result, more slowly.
template <typename It, typename Comp, typename Proj>
void sort_in_own_scratch(It first, Index count, Comp& comp, Proj& proj)
{
    using T = value_of<It>;
    if (count < 2) {
        return;
    }
    if constexpr (takes_widened_kernel<It, It, Comp, Proj>()) {
        // 8 bits are counted where they stand; 16 bits from COUNTING_MIN_16 in a scratch
        // of their own type, below it in int32 arrays on the kernels.
        if constexpr (sizeof(T) == 1) {
            if (sort_by_counting(first, count, first, is_greater<Comp, T>())) {
                return;
            }
        } else if (count < COUNTING_MIN_16 && sort_widened(first, count, is_greater<Comp, T>())) {
            return;
        }
    }
    std::vector<T> scratch = scratch_if_any<T>(count);
    if (scratch.empty()) {
        sort_in_place(first, count, comp, proj);
        return;
    }
    sort_with_scratch(first, count, scratch.begin(), comp, proj);
}

// The allocating forms (key_sort.h): the key path with memory of its own where it applies,
// else sort_in_own_scratch.
template <typename It, typename Comp, typename Proj>
void sort_allocating(It first, Index count, Comp& comp, Proj& proj);

}  // namespace MSORT_LANGUAGE
}  // namespace detail

#ifdef MSORT_HAS_RANGES
inline namespace MSORT_LANGUAGE {

// The clang-format releases in use lay concepts and requires-clauses out badly.
// clang-format off

// What the range forms ask of their arguments (argument_checks.h says which fails).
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

// clang-format on

}  // namespace MSORT_LANGUAGE
#endif
}  // namespace msort

// What every form checks of its arguments.
#include "argument_checks.h"

namespace msort {
inline namespace MSORT_LANGUAGE {

// Each form returns what std::ranges::stable_sort returns: the end of the range (for a
// range form, std::ranges::dangling where the range is a temporary that owns its
// elements). A form whose arguments fail a check of argument_checks.h is refused at
// compile time, and its body is not compiled.

// Sorts [first, last) with scratch_first[0 .. last - first) lent as working storage;
// allocates nothing.
template <typename First, typename Last, typename ScratchIt, typename Comp = std::less<>,
          typename Proj = identity,
          std::enable_if_t<
              detail::is_iterator_pair<First, Last>() && detail::is_iterator<ScratchIt>(), int> = 0>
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

}  // namespace MSORT_LANGUAGE
}  // namespace msort

// The key path, argsort and sort-by-key.
#include "key_sort.h"
#endif
