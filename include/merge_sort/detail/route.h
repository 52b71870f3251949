#ifndef MERGE_SORT_DETAIL_ROUTE_H
#define MERGE_SORT_DETAIL_ROUTE_H

// Which way a call of the sort goes, decided once from its types: every form (lent or own
// scratch, on the caller's thread or under a policy) reads this one value.

#include <type_traits>

#include "config.h"
#include "float_order_steps.h"
#include "traits.h"

namespace msort::detail {
inline namespace MSORT_LANGUAGE {

enum class Route {
    // Contiguous numbers of the list (config.h) under std::less or std::greater, not
    // projected: the compiled entries (number_entries.h), wholly.
    number_kernels,
    // 8- and 16-bit integers under std::less or std::greater, not projected: counted
    // (counting.h), short ranges widened to the int32 kernels.
    small_integers,
    // Contiguous float and double under total_order or nan_last, not projected: their keys
    // or their numbers to number_kernels (float_order_steps.h).
    float_order,
    // Everything else: records by a number key on the key path (key_path.h) where it
    // applies, else the template merges (template_steps.h).
    elements,
};

template <typename It, typename ScratchIt, typename Comp, typename Proj>
constexpr Route route_of()
{
    using T = value_of<It>;
    if constexpr (!std::is_same_v<value_of<ScratchIt>, T> || !is_identity<Proj>()) {
        return Route::elements;
    } else {
        constexpr bool CONTIGUOUS = is_contiguous<It>() && is_contiguous<ScratchIt>();
        constexpr bool NUMBER_ORDER = is_less<Comp, T>() || is_greater<Comp, T>();
        if constexpr (has_kernel<T>() && CONTIGUOUS && NUMBER_ORDER) {
            return Route::number_kernels;
        } else if constexpr (is_integer<T>() && sizeof(T) <= 2 && NUMBER_ORDER) {
            return Route::small_integers;
        } else if constexpr (has_float_bits<T>() && CONTIGUOUS &&
                             (is_total_order<Comp>() || is_nan_last<Comp>())) {
            return Route::float_order;
        } else {
            return Route::elements;
        }
    }
}

// The kernels' order for a call on number_kernels or small_integers.
template <typename Comp, typename T>
constexpr Order number_order_of()
{
    return is_less<Comp, T>() ? Order::ascending : Order::descending;
}

}  // namespace MSORT_LANGUAGE
}  // namespace msort::detail

#endif
