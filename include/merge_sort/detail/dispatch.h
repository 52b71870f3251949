#ifndef MERGE_SORT_DETAIL_DISPATCH_H
#define MERGE_SORT_DETAIL_DISPATCH_H

// The sort of a call of msort::stable_sort on the caller's thread, by the call's route
// (route.h): contiguous numbers under std::less or std::greater on the compiled kernels
// (number_entries.h), 8- and 16-bit integers by counting (counting.h), floating point under
// total_order or nan_last as integers or numbers (float_order_steps.h), records by a number
// key on the key path (key_path.h), everything else by the template merges
// (template_steps.h), and in place where the allocating forms cannot have their scratch
// (in_place.h). The policy forms (parallel/engine.h) read the same route.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>
#include "config.h"
#include "counting.h"
#include "in_place.h"
#include "key_path.h"
#include "number_entries.h"
#include "recursion.h"
#include "route.h"
#include "scratch_buffer.h"
#include "template_steps.h"
#include "traits.h"

namespace msort::detail {
inline namespace MSORT_LANGUAGE {

// 8- and 16-bit integers by counting (detail/counting.h), from the sizes where that is the
// faster; false, having touched nothing, below them. 8 bits leave the scratch untouched.
template <typename It, typename ScratchIt>
bool sort_small_by_counting(It first, Index count, ScratchIt scratch, bool descending)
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

template <typename It, typename ScratchIt, typename Comp, typename Proj>
void sort_with_scratch(It first, Index count, ScratchIt scratch, Comp& comp, Proj& proj)
{
    if (count < 2) {
        return;
    }
    using T = value_of<It>;
    constexpr Route ROUTE = route_of<It, ScratchIt, Comp, Proj>();
    if constexpr (ROUTE == Route::number_kernels) {
        // Wholly compiled, what the kernels decline too (number_entries.h).
        sort_number_array<number_order_of<Comp, T>()>(as_kernel_type(std::addressof(*first)),
                                                      as_kernel_type(std::addressof(*scratch)),
                                                      count);
        end_kernel_type_access<T>();
    } else if constexpr (ROUTE == Route::small_integers) {
        // Counted (detail/counting.h), short ranges widened to the int32 kernels.
        if (sort_small_by_counting(first, count, scratch, is_greater<Comp, T>())) {
            return;
        }
        WidenedSteps<It, ScratchIt, Comp, Proj> steps(first, scratch, comp, proj,
                                                      is_greater<Comp, T>());
        sort_into(steps, 0, count, false);
    } else if constexpr (ROUTE == Route::float_order) {
        sort_in_float_order<Comp>(std::addressof(*first), std::addressof(*scratch), count,
                                  [&proj](auto* numbers, Index size, auto* lent, auto& order) {
                                      sort_with_scratch(numbers, size, lent, order, proj);
                                  });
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
    constexpr Route ROUTE = route_of<It, It, Comp, Proj>();
    if constexpr (ROUTE == Route::number_kernels) {
        sort_number_array_allocating<number_order_of<Comp, T>()>(
            as_kernel_type(std::addressof(*first)), count);
        end_kernel_type_access<T>();
        return;
    } else if constexpr (ROUTE == Route::small_integers) {
        // 8 bits are counted where they stand; 16 bits from COUNTING_MIN_16 in a scratch
        // of their own type, below it in int32 arrays on the kernels.
        if constexpr (sizeof(T) == 1) {
            if (sort_small_by_counting(first, count, first, is_greater<Comp, T>())) {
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

// The allocating forms of msort::stable_sort: the key path where it applies (and its
// memory can be had), else sort_in_own_scratch: a scratch of last - first elements, or
// in place where that cannot be had. The kernels are made here, as the sort starts.
template <typename Kernels, typename It, typename Comp, typename Proj>
void sort_allocating_on(It first, Index count, Comp& comp, Proj& proj)
{
    if constexpr (allocates_pairs<It, Comp, Proj>()) {
        if (count >= KEY_PATH_MIN && sort_with_own_pairs(Kernels{}, first, count, comp, proj)) {
            return;
        }
    }
    sort_in_own_scratch(first, count, comp, proj);
}

// The allocating forms, on the kernels of the path that the sort reads as it starts.
template <typename It, typename Comp, typename Proj>
void sort_allocating(It first, Index count, Comp& comp, Proj& proj)
{
    sort_allocating_on<ChosenKernels>(first, count, comp, proj);
}

}  // namespace MSORT_LANGUAGE
}  // namespace msort::detail

#endif
