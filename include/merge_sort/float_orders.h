#ifndef MERGE_SORT_FLOAT_ORDERS_H
#define MERGE_SORT_FLOAT_ORDERS_H

// Two orders for floating point with NaNs, as comparators for every form of the library:
//
//   msort::total_order        IEEE 754 totalOrder: -NaN < -inf < ... < -0 < +0 < ... < +inf
//                             < +NaN, NaNs by their payload (a larger one further out);
//                             every bit pattern has its place, so no two differ and equal
//   msort::total_order_descending   the same, reversed
//   msort::nan_last           the numbers by <, every NaN after them (NumPy's order):
//                             NaNs equal to each other, -0 equal to +0, so those keep
//                             their input order
//   msort::nan_last_descending      the numbers by >, the NaNs still after them
//
// With std::less, a NaN makes the order no strict weak order, and the result is unspecified.
// On float and double (of IEEE 754's formats) these orders are taken to the kernels:
// total_order sorts the values' bits mapped to unsigned integers in the same order, and
// nan_last sets the NaNs aside in their order and sorts the numbers as std::less does.
// On other types they compare as described (long double: NaNs of one sign are equal,
// whatever their payload); for a type that is no floating point, total_order and nan_last
// are <, their twins >.

#include "detail/float_order_steps.h"

namespace msort {

struct total_order {
    template <typename T>
    bool operator()(const T& a, const T& b) const noexcept
    {
        return detail::total_order_before(a, b);
    }
};

struct total_order_descending {
    template <typename T>
    bool operator()(const T& a, const T& b) const noexcept
    {
        return detail::total_order_before(b, a);
    }
};

struct nan_last {
    template <typename T>
    bool operator()(const T& a, const T& b) const noexcept
    {
        return detail::numbers_then_nans<false>(a, b);
    }
};

struct nan_last_descending {
    template <typename T>
    bool operator()(const T& a, const T& b) const noexcept
    {
        return detail::numbers_then_nans<true>(a, b);
    }
};

}  // namespace msort

#endif
