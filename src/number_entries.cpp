// The compiled entries for the number types (detail/number_entries.h): the sort of a
// whole array on the kernel of the path that the sort read as it started. The build
// compiles this file once for each type of the number list and each order
// (kernels/unit.h). A type that the path has no kernel for, or floating-point values that
// the networks would not sort exactly, are declined, and the caller sorts them by the
// template steps.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>

#include <merge_sort/detail/dispatch.h>
#include <merge_sort/detail/float_mode.h>
#include <merge_sort/detail/in_place.h>
#include <merge_sort/detail/key_path.h>
#include <merge_sort/detail/number_entries.h>
#include <merge_sort/detail/template_steps.h>
#include "bucket_pass.h"
#include "number_steps.h"
#include "path_choice.h"
#include "runs.h"
#include "strays.h"
#if !defined(MSORT_HEADER_ONLY)
#include "kernels/unit.h"
#endif

namespace merge_sort_detail {

namespace entries {

enum class Presorted { no, in_order, reversed };

// Input already in ORDER costs one read, and input in the opposite order one reversal:
// equal values that the kernels take are the same bytes (integers; floating point once
// `exact` has passed), so the reversed run is the sorted one. Random input leaves the
// look after a few elements. The kernel reads the values in vectors; with values it would
// not take, the answer means nothing (and the caller drops it). count >= 2.
template <Order ORDER, typename T>
Presorted presorted(const MergeKernel<T>& kernel, const T* values, Index count)
{
    const Index in_order = kernel.in_order(values, count, false);
    if (in_order == count) {
        return Presorted::in_order;
    }
    // In the opposite order, the run in order so far can only be one value repeated.
    if (before<ORDER>(values[0], values[in_order - 1])) {
        return Presorted::no;
    }
    const Index reversed =
        in_order - 1 + kernel.in_order(values + in_order - 1, count - in_order + 1, true);
    return reversed == count ? Presorted::reversed : Presorted::no;
}

// Whether the kernel sorts these values, as sort_numbers_on_path asks it.
template <typename T>
bool kernel_takes(const MergeKernel<T>* kernel, const T* values, Index count)
{
    if constexpr (std::is_floating_point_v<T>) {
        if (!msort::detail::denormals_kept()) {
            return false;  // the networks' min and max would flush denormals
        }
    }
    return kernel != nullptr && (kernel->exact == nullptr || kernel->exact(values, count));
}

// True where values[0 .. count) are now sorted: in order, or reversed here.
template <Order ORDER, typename T>
bool ordered_already(const MergeKernel<T>& kernel, T* values, Index count)
{
    const Presorted look = presorted<ORDER>(kernel, values, count);
    if (look == Presorted::reversed) {
        std::reverse(values, values + count);
    }
    return look != Presorted::no;
}

}  // namespace entries

// sort_numbers on one path: where the path has the type's kernel in that order (the
// scalar path only int32 ascending), and only where its networks are exact for the
// values: floating point in the IEEE mode for denormals, with neither NaNs nor zeros of
// both signs among them. Otherwise nothing is touched.
template <Order ORDER, typename T>
bool sort_numbers_on_path(VectorPath path, T* values, T* scratch, std::ptrdiff_t count)
{
#if defined(MSORT_TEST_SEAMS)
    note_numbers_kernel(nullptr);
#endif
    const MergeKernel<T>* kernel = kernel_on<T, ORDER>(path);
    if (!entries::kernel_takes(kernel, values, count)) {
        return false;
    }
#if defined(MSORT_TEST_SEAMS)
    note_numbers_kernel(vector_path_name(path));
#endif
    if (count < 2 || entries::ordered_already<ORDER>(*kernel, values, count)) {
        return true;
    }
    if (buckets::bucket_pass_for<ORDER>(*kernel, values, count)) {
        buckets::sort_in_buckets<ORDER>(*kernel, values, scratch, count);
        return true;
    }
    // In a few runs, or nearly sorted: merged as the runs stand, or around the strays.
    if (runs::sort_in_runs<ORDER>(*kernel, values, scratch, count) ||
        strays::sort_around_strays<ORDER>(*kernel, values, scratch, count)) {
        return true;
    }
    if (buckets::takes_buckets(*kernel, count)) {
        // In runs too many to merge as they stand, and not nearly sorted (a sawtooth of
        // many teeth, a tenth swapped): the pass, 0.2 to 1.1 of the merges' time at 10^6
        // (a narrow range of many teeth is counted: 0.2).
        buckets::sort_in_buckets<ORDER>(*kernel, values, scratch, count);
    } else {
        sort_values<ORDER>(*kernel, values, scratch, 0, count);
    }
    return true;
}

#if !defined(MSORT_HEADER_ONLY)
// This object's type and order (kernels/unit.h).
template bool sort_numbers_on_path<UNIT_ORDER, UnitType>(VectorPath path, UnitType* values,
                                                         UnitType* scratch, std::ptrdiff_t count);
#endif

}  // namespace merge_sort_detail

// The library's entry for plain numbers, on the path the sort read as it started.
template <msort::detail::Order ORDER, typename T>
bool msort::detail::sort_numbers_in(VectorPath path, T* values, T* scratch, Index count)
{
    return merge_sort_detail::sort_numbers_on_path<ORDER>(path, values, scratch, count);
}

template <msort::detail::Order ORDER, typename T>
bool msort::detail::path_sorts(VectorPath path)
{
    return merge_sort_detail::kernel_on<T, ORDER>(path) != nullptr;
}

// The parallel forms' look for input already sorted, before their threads start: the
// same look as the sequential sort's, taken only where the path's kernel would sort the
// values (so floating point with NaNs or zeros of both signs goes on to the threads, which
// sort it as the sequential sort does).
template <msort::detail::Order ORDER, typename T>
bool msort::detail::sorted_already_in(VectorPath path, T* values, Index count)
{
    namespace entries = merge_sort_detail::entries;
    if (count < 2) {
        return true;
    }
    const auto* const kernel = merge_sort_detail::kernel_on<T, ORDER>(path);
    if (kernel == nullptr) {
        return false;
    }
    const entries::Presorted look = entries::presorted<ORDER>(*kernel, values, count);
    if (look == entries::Presorted::no || !entries::kernel_takes(kernel, values, count)) {
        return false;
    }
    if (look == entries::Presorted::reversed) {
        std::reverse(values, values + count);
    }
    return true;
}

// What the kernels decline (floating point with NaNs or zeros of both signs, a type the
// path has no kernel for) by the template merges, as any other element type: the bytes of
// std::stable_sort either way. The zeros set aside, the rest goes to the same path.
template <msort::detail::Order ORDER, typename T>
void msort::detail::sort_number_array(VectorPath path, T* values, T* scratch, Index count)
{
    if (count < 2 || sort_numbers_in<ORDER>(path, values, scratch, count)) {
        return;
    }
    merge_sort_detail::order_less<ORDER> before;
    if constexpr (std::is_floating_point_v<T>) {
        if (sort_numbers_around_zeros(ChosenKernels(path), values, scratch, count, before)) {
            return;
        }
    }
    identity none;
    TemplateSteps<T*, T*, decltype(before), identity> steps(values, scratch, before, none);
    sort_into(steps, 0, count, false);
}

template <msort::detail::Order ORDER, typename T>
void msort::detail::sort_number_array_allocating(VectorPath path, T* values, Index count)
{
    if (count < 2) {
        return;
    }
    // A scratch of numbers needs no values: left uninitialised, not zeroed first.
    const std::unique_ptr<T[]> scratch(new (std::nothrow) T[static_cast<std::size_t>(count)]);
    if (scratch == nullptr) {
        merge_sort_detail::order_less<ORDER> before;
        identity none;
        sort_in_place(values, count, before, none);
        return;
    }
    sort_number_array<ORDER>(path, values, scratch.get(), count);
}

#if !defined(MSORT_HEADER_ONLY)
template void msort::detail::sort_number_array<merge_sort_detail::UNIT_ORDER>(
    VectorPath path, merge_sort_detail::UnitType* values, merge_sort_detail::UnitType* scratch,
    Index count);
template void msort::detail::sort_number_array_allocating<merge_sort_detail::UNIT_ORDER>(
    VectorPath path, merge_sort_detail::UnitType* values, Index count);
template bool msort::detail::sort_numbers_in<merge_sort_detail::UNIT_ORDER>(
    VectorPath path, merge_sort_detail::UnitType* values, merge_sort_detail::UnitType* scratch,
    Index count);
template bool msort::detail::path_sorts<merge_sort_detail::UNIT_ORDER, merge_sort_detail::UnitType>(
    VectorPath path);
template bool msort::detail::sorted_already_in<merge_sort_detail::UNIT_ORDER>(
    VectorPath path, merge_sort_detail::UnitType* values, Index count);
#endif
