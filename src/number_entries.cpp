// The compiled entries for the number types (detail/number_entries.h): for each type of
// the number list, the sort of a whole array on the chosen path's kernel, and the steps
// that the parallel sort spreads over its threads. A type that the path has no kernel for,
// or floating-point values that the networks would not sort exactly, are declined, and
// the caller sorts them by the template steps.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <type_traits>

#include <merge_sort/detail/float_mode.h>
#include <merge_sort/detail/number_entries.h>
#include <merge_sort/detail/recursion.h>
#include "number_steps.h"
#include "path_choice.h"
#include "test_seams.h"

namespace merge_sort_detail {

namespace {

// The kernel that the last sort of numbers on this thread ran on, for the tests to see
// that a path asked for is the path taken.
thread_local const char* last_numbers_kernel = nullptr;

// What keeps the networks from the plain merges' bytes among floating-point values
// (detail/number_entries.h), read from their bits in one branch-free pass that compilers vectorise.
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

// The parallel sort's steps (detail/number_entries.h) for T in ORDER, on the chosen path's kernel.
template <Order ORDER, typename T>
struct ParallelStepsOf {
    // steps_of hands these steps out only where the chosen path has the kernel.
    static const MergeKernel<T>& kernel()
    {
        const MergeKernel<T>* const kernel = kernel_on<T>(chosen_vector_path(), ORDER);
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

// Input already in ORDER costs one read, and input in the opposite order one reversal:
// equal values that the kernels take are the same bytes (integers; floating point once
// `exact` has passed), so the reversed run is the sorted one. Random input leaves the
// look after a few elements. True where values[0 .. count) are now sorted.
template <Order ORDER, typename T>
bool ordered_already(T* values, Index count)
{
    Index in_order = 1;
    while (in_order < count && !before<ORDER>(values[in_order], values[in_order - 1])) {
        ++in_order;
    }
    if (in_order == count) {
        return true;
    }
    // In the opposite order, the run in order so far can only be one value repeated.
    if (before<ORDER>(values[0], values[in_order - 1])) {
        return false;
    }
    Index reversed = in_order;
    while (reversed < count && !before<ORDER>(values[reversed - 1], values[reversed])) {
        ++reversed;
    }
    if (reversed < count) {
        return false;
    }
    std::reverse(values, values + count);
    return true;
}

template <Order ORDER, typename T>
void sort_in(const MergeKernel<T>& kernel, T* values, T* scratch, Index count)
{
    if (!ordered_already<ORDER>(values, count)) {
        sort_values<ORDER>(kernel, values, scratch, 0, count);
    }
}

// sort_numbers on one path: where the path has the type's kernel in that order (the
// scalar path only int32 ascending), and only where its
// networks are exact for the values: floating point in the IEEE mode for denormals, with
// neither NaNs nor zeros of both signs among them. Otherwise nothing is touched.
template <typename T>
bool sort_numbers_with(VectorPath path, T* values, T* scratch, Index count, Order order)
{
    last_numbers_kernel = nullptr;
    const MergeKernel<T>* kernel = kernel_on<T>(path, order);
    if constexpr (std::is_floating_point_v<T>) {
        if (!msort::detail::denormals_kept()) {
            return false;  // the networks' min and max would flush denormals
        }
    }
    if (kernel == nullptr || (kernel->exact != nullptr && !kernel->exact(values, count))) {
        return false;
    }
    last_numbers_kernel = vector_path_name(path);
    if (count >= 2) {
        if (order == Order::ascending) {
            sort_in<Order::ascending>(*kernel, values, scratch, count);
        } else {
            sort_in<Order::descending>(*kernel, values, scratch, count);
        }
    }
    return true;
}

// What the library does for one number type, found by the type's place in NumberTypes.
struct NumberEntry {
    bool (*sort_on)(VectorPath path, void* values, void* scratch, Index count, Order order);
    const void* (*steps)(Order order);
};

template <typename T>
bool sort_on(VectorPath path, void* values, void* scratch, Index count, Order order)
{
    return sort_numbers_with(path, static_cast<T*>(values), static_cast<T*>(scratch), count, order);
}

// The parallel steps on the chosen path, where it sorts T in that order.
template <typename T>
const void* steps_of(Order order)
{
    if (kernel_on<T>(chosen_vector_path(), order) == nullptr) {
        return nullptr;
    }
    return order == Order::ascending ? &ParallelStepsOf<Order::ascending, T>::STEPS
                                     : &ParallelStepsOf<Order::descending, T>::STEPS;
}

template <typename... T>
constexpr std::array<NumberEntry, sizeof...(T)> entries_of(msort::detail::TypeList<T...> /*list*/)
{
    return {{NumberEntry{&sort_on<T>, &steps_of<T>}...}};
}

// One entry for each type of the list, in its order.
constexpr auto NUMBER_ENTRIES = entries_of(msort::detail::NumberTypes{});

const NumberEntry& entry_of(int type) { return NUMBER_ENTRIES[static_cast<std::size_t>(type)]; }

}  // namespace

bool sort_numbers_on_of(VectorPath path, int type, void* values, void* scratch,
                        std::ptrdiff_t count, Order order)
{
    return entry_of(type).sort_on(path, values, scratch, count, order);
}

const char* last_sort_numbers_kernel() { return last_numbers_kernel; }

}  // namespace merge_sort_detail

// The library's entries for plain numbers: the chosen path.
bool msort::detail::sort_numbers_of(int type, void* values, void* scratch, Index count, Order order)
{
    return merge_sort_detail::sort_numbers_on_of(merge_sort_detail::chosen_vector_path(), type,
                                                 values, scratch, count, order);
}

const void* msort::detail::number_steps_of(int type, Order order)
{
    return merge_sort_detail::entry_of(type).steps(order);
}
