#ifndef SRC_KERNELS_UNIT_H
#define SRC_KERNELS_UNIT_H

// The build compiles the kernels' files (kernels/paths.h) and the number entries once for
// each number type and order, so that each object holds one type and order's code and a
// program links the objects of what it calls only. This is the type and order of the
// object being compiled, which the build names by the type's place in NumberTypes and the
// order's value.

#include <merge_sort/detail/config.h>

#if !defined(MERGE_SORT_UNIT_TYPE) || !defined(MERGE_SORT_UNIT_ORDER) || \
    !defined(MERGE_SORT_UNIT_TYPES)
#error "this file is compiled by the build once for each number type and order"
#endif

namespace merge_sort_detail {

template <int PLACE, typename List>
struct TypeAt;
template <typename First, typename... Rest>
struct TypeAt<0, msort::detail::TypeList<First, Rest...>> {
    using type = First;
};
template <int PLACE, typename First, typename... Rest>
struct TypeAt<PLACE, msort::detail::TypeList<First, Rest...>> {
    using type = typename TypeAt<PLACE - 1, msort::detail::TypeList<Rest...>>::type;
};

template <typename... T>
constexpr int count_of(msort::detail::TypeList<T...> /*list*/)
{
    return sizeof...(T);
}
static_assert(count_of(msort::detail::NumberTypes{}) == MERGE_SORT_UNIT_TYPES,
              "the build makes one object for each type of NumberTypes: "
              "MERGE_SORT_NUMBER_TYPES in CMakeLists.txt is their count");

using UnitType = TypeAt<MERGE_SORT_UNIT_TYPE, msort::detail::NumberTypes>::type;
inline constexpr msort::detail::Order UNIT_ORDER =
    static_cast<msort::detail::Order>(MERGE_SORT_UNIT_ORDER);

}  // namespace merge_sort_detail

#endif
