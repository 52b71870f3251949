#ifndef MERGE_SORT_DETAIL_DISPATCH_H
#define MERGE_SORT_DETAIL_DISPATCH_H

// Which steps sort a call of msort::stable_sort: contiguous numbers under std::less or
// std::greater on the compiled kernels (number_entries.h), 8- and 16-bit integers by
// counting (counting.h), floating point under total_order or nan_last as integers, records
// by a number key on the key path (key_path.h, which defines the two functions declared
// here), everything else by the template merges (template_steps.h), and in place where the
// allocating forms cannot have their scratch (in_place.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>
#include "../float_orders.h"
#include "config.h"
#include "counting.h"
#include "in_place.h"
#include "number_entries.h"
#include "recursion.h"
#include "scratch_buffer.h"
#include "template_steps.h"
#include "traits.h"

namespace msort::detail {
inline namespace MSORT_LANGUAGE {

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

// 8- and 16-bit integers by counting (detail/counting.h), from the sizes where that is the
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

// The key path (detail/key_path.h): records by a number key on the kernels, where the lent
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
        // Wholly compiled, what the kernels decline too (number_entries.h).
        constexpr Order ORDER = is_less<Comp, T>() ? Order::ascending : Order::descending;
        sort_number_array<ORDER>(as_kernel_type(std::addressof(*first)),
                                 as_kernel_type(std::addressof(*scratch)), count);
    } else if constexpr (takes_widened_kernel<It, ScratchIt, Comp, Proj>()) {
        // Counted (detail/counting.h), short ranges widened to the int32 kernels.
        if (sort_by_counting(first, count, scratch, is_greater<Comp, T>())) {
            return;
        }
        WidenedSteps<It, ScratchIt, Comp, Proj> steps(first, scratch, comp, proj,
                                                      is_greater<Comp, T>());
        sort_into(steps, 0, count, false);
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
    } else {
        if (sort_by_number_keys(first, count, scratch, comp, proj)) {
            return;
        }
        TemplateSteps<It, ScratchIt, Comp, Proj> steps(first, scratch, comp, proj);
        sort_into(steps, 0, count, false);
    }
}

// Sorts 8- and 16-bit integers where the sort allocates anyway: in int32 arrays of its
// own (values and scratch, one allocation), wholly on the kernels, then narrowed back,
// which is faster than sorting them in a scratch of their type. Returns false, having
// touched nothing, where those arrays cannot be allocated.
template <typename It>
bool sort_widened(It first, Index count, bool descending)
{
    const ScratchBuffer<std::int32_t> buffer(2 * count, first);
    std::int32_t* const wide = buffer.data();
    if (wide == nullptr) {
        return false;
    }
    const std::int32_t sign = descending ? -1 : 1;
    for (Index i = 0; i < count; ++i) {
        wide[i] = sign * static_cast<std::int32_t>(indexed_t<It>{first}[i]);
    }
    sort_numbers_in<Order::ascending>(wide, wide + count, count);
    for (Index i = 0; i < count; ++i) {
        indexed_t<It>{first}[i] = static_cast<value_of<It>>(sign * wide[i]);
    }
    return true;
}

// The forms without a scratch: one is allocated once (scratch_buffer.h: no element
// default-constructed); where that memory cannot be had, the range is sorted in place,
// with the same result, more slowly.
template <typename It, typename Comp, typename Proj>
void sort_in_own_scratch(It first, Index count, Comp& comp, Proj& proj)
{
    using T = value_of<It>;
    if (count < 2) {
        return;
    }
    if constexpr (takes_kernel<It, It, Comp, Proj>()) {
        constexpr Order ORDER = is_less<Comp, T>() ? Order::ascending : Order::descending;
        sort_number_array_allocating<ORDER>(as_kernel_type(std::addressof(*first)), count);
        return;
    } else if constexpr (takes_widened_kernel<It, It, Comp, Proj>()) {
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
    const ScratchBuffer<T> scratch(count, first);
    if (scratch.empty()) {
        sort_in_place(first, count, comp, proj);
        return;
    }
    sort_with_scratch(first, count, scratch.data(), comp, proj);
}

// The allocating forms (detail/key_path.h): the key path with memory of its own where it applies,
// else sort_in_own_scratch.
template <typename It, typename Comp, typename Proj>
void sort_allocating(It first, Index count, Comp& comp, Proj& proj);

}  // namespace MSORT_LANGUAGE
}  // namespace msort::detail

#endif
