// The compiled steps that the parallel sort spreads over its threads, for the number types
// (detail/number_entries.h), on the chosen path's kernel. The build compiles this file
// once for each type of the number list and each order (kernels/unit.h).

#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <type_traits>

#include <merge_sort/detail/number_entries.h>
#include <merge_sort/detail/recursion.h>
#include "number_steps.h"
#include "path_choice.h"
#if !defined(MSORT_HEADER_ONLY)
#include "kernels/unit.h"
#endif

namespace merge_sort_detail {

namespace parallel_entries {

// What keeps the networks from the plain merges' bytes among floating-point values
// (detail/number_entries.h), read from their bits in one branch-free pass that compilers
// vectorise.
template <typename T>
unsigned float_kinds(const T* values, Index count)
{
    using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
    constexpr Bits SIGN = Bits{1} << ((8 * sizeof(T)) - 1);
    const T infinity = std::numeric_limits<T>::infinity();
    Bits infinity_bits = 0;
    std::memcpy(&infinity_bits, &infinity, sizeof infinity_bits);
    Bits nans = 0;
    Bits negative_zeros = 0;
    Bits positive_zeros = 0;
    for (Index i = 0; i < count; ++i) {
        Bits bits = 0;
        std::memcpy(&bits, values + i, sizeof bits);
        nans |= static_cast<Bits>((bits & ~SIGN) > infinity_bits);
        negative_zeros |= static_cast<Bits>(bits == SIGN);
        positive_zeros |= static_cast<Bits>(bits == 0);
    }
    return (nans != 0 ? msort::detail::NAN_VALUES : 0U) |
           (negative_zeros != 0 ? msort::detail::NEGATIVE_ZEROS : 0U) |
           (positive_zeros != 0 ? msort::detail::POSITIVE_ZEROS : 0U);
}

template <typename T>
constexpr auto kinds_function() -> unsigned (*)(const T*, Index)
{
    if constexpr (std::is_floating_point_v<T>) {
        return &float_kinds<T>;
    } else {
        return nullptr;
    }
}

// The parallel sort's steps for T in ORDER, on the chosen path's kernel.
template <Order ORDER, typename T>
struct ParallelStepsOf {
    // compiled_number_steps hands these steps out only where the chosen path has the kernel.
    static const MergeKernel<T>& kernel()
    {
        const MergeKernel<T>* const kernel = kernel_on<T, ORDER>(chosen_vector_path());
        if (kernel == nullptr) {
            std::terminate();
        }
        return *kernel;
    }

    static void sort_into(T* values, T* scratch, Index first, Index count, bool into_scratch)
    {
        if (count < 2) {
            if (count == 1 && into_scratch) {
                scratch[first] = values[first];
            }
            return;
        }
        KernelSteps<ORDER, T> steps(kernel(), values, scratch);
        msort::detail::sort_into(steps, first, count, into_scratch);
    }

    static void merge_halves(const T* in, T* out, Index left_count, Index count)
    {
        merge_with<ORDER>(kernel(), in, out, left_count, count);
    }

    static void merge_runs(const T* left, Index left_count, const T* right, Index right_count,
                           T* out)
    {
        if (left_count == 0 || right_count == 0 || !before<ORDER>(right[0], left[left_count - 1])) {
            copy_values(out, left, left_count);
            copy_values(out + left_count, right, right_count);
        } else if (before<ORDER>(right[right_count - 1], left[0])) {
            copy_values(out, right, right_count);
            copy_values(out + right_count, left, left_count);
        } else {
            merge_runs_in_blocks<ORDER>(kernel(), left, left_count, right, right_count, out);
        }
    }

    static constexpr msort::detail::NumberSteps<T> STEPS{kinds_function<T>(), &sort_into,
                                                         &merge_halves, &merge_runs};
};

}  // namespace parallel_entries

}  // namespace merge_sort_detail

// The parallel steps on the chosen path, where it sorts T in that order.
template <msort::detail::Order ORDER, typename T>
const msort::detail::NumberSteps<T>* msort::detail::compiled_number_steps()
{
    using merge_sort_detail::chosen_vector_path;
    if (merge_sort_detail::kernel_on<T, ORDER>(chosen_vector_path()) == nullptr) {
        return nullptr;
    }
    return &merge_sort_detail::parallel_entries::ParallelStepsOf<ORDER, T>::STEPS;
}

#if !defined(MSORT_HEADER_ONLY)
// This object's type and order (kernels/unit.h).
template const msort::detail::NumberSteps<merge_sort_detail::UnitType>*
msort::detail::compiled_number_steps<merge_sort_detail::UNIT_ORDER, merge_sort_detail::UnitType>();
#endif
