#ifndef NUMBER_TYPES_H
#define NUMBER_TYPES_H

// The tests' lists of the number types the kernels sort, made from the library's own
// list (msort::detail::NumberTypes), so that a type added there is tested everywhere.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include <merge_sort/detail/number_entries.h>

// GoogleTest's list of the same types, and of each type paired with each of `Wrap`'s
// arguments: NumberTypesAs<Wrap, A, B> is testing::Types<Wrap<T0, A>, Wrap<T0, B>, ...>.
template <typename... T>
testing::Types<T...> test_types_of(msort::detail::TypeList<T...> /*list*/);

using TestedNumberTypes = decltype(test_types_of(msort::detail::NumberTypes{}));

template <template <typename, typename> class Wrap, typename A, typename B, typename... T>
testing::Types<Wrap<T, A>..., Wrap<T, B>...> test_pairs_of(msort::detail::TypeList<T...> /*list*/);

template <template <typename, typename> class Wrap, typename A, typename B>
using NumberTypesWith = decltype(test_pairs_of<Wrap, A, B>(msort::detail::NumberTypes{}));

template <typename T>
std::string number_type_name()
{
    if constexpr (std::is_same_v<T, std::int32_t>) {
        return "int32";
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return "uint32";
    } else if constexpr (std::is_same_v<T, float>) {
        return "float";
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return "int64";
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return "uint64";
    } else if constexpr (std::is_same_v<T, double>) {
        return "double";
    } else {
        return "number" + std::to_string(sizeof(T));
    }
}

#endif
