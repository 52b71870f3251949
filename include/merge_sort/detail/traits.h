#ifndef MERGE_SORT_DETAIL_TRAITS_H
#define MERGE_SORT_DETAIL_TRAITS_H

// What the sort knows of its arguments' types: the iterators (random access, contiguous,
// indexed by one Index whatever their difference type), the elements (the kernels' type of
// a number, copies as bytes, branch-free merging), the orders (std::less and std::greater
// in every spelling) and the comparison comp(proj(a), proj(b)) itself. Also the public
// msort::identity and, in C++20, the concepts msort::sortable_range and msort::scratch_for
// that the range forms ask for.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include "config.h"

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

// T without its reference and cv-qualifiers.
template <typename T>
using plain_t = std::remove_cv_t<std::remove_reference_t<T>>;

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

// Whether the kernels of U (a type of the number list) sort T's values: U itself for
// floating point; for an integer, U of its size and signedness (long long as int64_t,
// long as int32_t or int64_t as the platform has it).
template <typename T, typename U>
constexpr bool sorts_as()
{
    if constexpr (std::is_floating_point_v<T> || std::is_floating_point_v<U>) {
        return std::is_same_v<T, U>;
    } else if constexpr (is_integer<T>() && std::is_integral_v<U>) {
        return sizeof(T) == sizeof(U) && std::is_signed_v<T> == std::is_signed_v<U>;
    } else {
        return false;
    }
}

// The kernels' own type for elements of type T: the first type of the number list that
// sorts them; void where there is none.
template <typename T, typename List>
struct kernel_of_in {
    using type = void;
};
template <typename T, typename U, typename... Rest>
struct kernel_of_in<T, TypeList<U, Rest...>> {
    using type =
        std::conditional_t<sorts_as<T, U>(), U, typename kernel_of_in<T, TypeList<Rest...>>::type>;
};
template <typename T>
struct kernel_of : kernel_of_in<T, NumberTypes> {
    // T's kernel type, from the number list.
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
// unsigned twin), and long long is not long. So the caller's accesses and the kernels' are
// kept apart by a compiler barrier on the way in (here) and on the way out
// (end_kernel_type_access): in the compiled library the call is opaque to the caller's
// compiler anyway, but header-only, or with link-time optimisation, one optimiser sees
// both types' accesses to the same memory. The caller does not touch the elements
// meanwhile.
template <typename T>
kernel_t<T>* as_kernel_type(T* values)
{
    if constexpr (std::is_same_v<T, kernel_t<T>>) {
        return values;
    } else {
        static_assert(sizeof(T) == sizeof(kernel_t<T>) && alignof(T) == alignof(kernel_t<T>));
        compiler_memory_barrier();
        return reinterpret_cast<kernel_t<T>*>(values);
    }
}

// After the kernels' sort of elements of T, before the caller reads them as T again.
template <typename T>
void end_kernel_type_access() noexcept
{
    if constexpr (!std::is_same_v<T, kernel_t<T>>) {
        compiler_memory_barrier();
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

#endif
