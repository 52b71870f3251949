// The parallel sort of the number types (detail/number_entries.h): the steps that it
// spreads over its threads, on the kernel of the path that the sort read as it started,
// and the whole sort, the parallel engine (detail/parallel/engine.h) instantiated here for
// them. The build compiles this file once for each type of the number list and each order
// (kernels/unit.h).

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include <merge_sort/detail/dispatch.h>
#include <merge_sort/detail/number_entries.h>
#include <merge_sort/detail/parallel/engine.h>
#include <merge_sort/detail/recursion.h>
#include "number_steps.h"
#include "parallel_buckets.h"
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

using msort::detail::count_step;
using msort::detail::kernels_exact_for;
using msort::detail::ParallelTrace;
using msort::detail::Piece;
using msort::detail::Plan;
using msort::detail::PlanRange;
using msort::detail::Step;

// The parallel sort's steps for T in ORDER on one kernel, the one of the path that the sort
// read as it started (detail/parallel/steps.h says what steps do). Floating point goes to
// it range by range, where the range's values let the networks give the plain merges'
// bytes (detail/number_entries.h): each part's kinds are read as it is sorted, and a
// merge's are those of its parts together. Elsewhere the template merges take the range,
// with the same result for any strict weak order (a stable sort's is unique).
template <Order ORDER, typename T>
class NumberParallelSteps {
    using Template =
        msort::detail::TemplateParallelSteps<T*, T*, order_less<ORDER>, msort::identity>;
    static constexpr auto KINDS = kinds_function<T>();

public:
    static constexpr bool MAY_THROW = false;

    NumberParallelSteps(const MergeKernel<T>& kernel, T* values, T* scratch, ParallelTrace* trace)
        : kernel_(kernel),
          values_(values),
          scratch_(scratch),
          template_(values, scratch, before_, none_, trace),
          trace_(trace)
    {
    }

    void plan(const Plan& plan) { kinds_.assign(plan.parts.size(), 0); }

    // Each part's kinds are written by the thread that sorts it, and read only in later
    // phases.
    void sort_part(const PlanRange& part, std::size_t index)
    {
        const unsigned kinds = KINDS != nullptr ? KINDS(values_ + part.first, part.count) : 0U;
        kinds_[index] = kinds;
        if (!kernels_exact_for(kinds)) {
            template_.sort_part(part, index);
            return;
        }
        count_step(trace_, Step::kernel);
        if (part.count < 2) {
            if (part.count == 1 && part.into_scratch) {
                scratch_[part.first] = values_[part.first];
            }
            return;
        }
        KernelSteps<ORDER, T> steps(kernel_, values_, scratch_);
        msort::detail::sort_into(steps, part.first, part.count, part.into_scratch);
    }

    void merge_whole(const PlanRange& range) const
    {
        if (!exact(range)) {
            template_.merge_whole(range);
            return;
        }
        count_step(trace_, Step::kernel);
        merge_with<ORDER>(kernel_, from(range) + range.first, to(range) + range.first,
                          range.left_count, range.count);
    }

    // std::less and std::greater answer as the kernels order.
    [[nodiscard]] Index split(const PlanRange& range, Index k) const
    {
        return template_.split(range, k);
    }

    // A piece of a merge, between two split points; on ties the left run's values first.
    // Runs that do not overlap are copied.
    void merge_piece(const PlanRange& range, const Piece& piece) const
    {
        if (!exact(range)) {
            template_.merge_piece(range, piece);
            return;
        }
        count_step(trace_, Step::kernel);
        const T* in = from(range) + range.first;
        const T* const left = in + piece.left_first;
        const Index left_count = piece.left_last - piece.left_first;
        const T* const right = in + range.left_count + piece.right_first;
        const Index right_count = piece.right_last - piece.right_first;
        T* const out = to(range) + range.first + piece.out_first;
        if (left_count == 0 || right_count == 0 || !before<ORDER>(right[0], left[left_count - 1])) {
            copy_values(out, left, left_count);
            copy_values(out + left_count, right, right_count);
        } else if (before<ORDER>(right[right_count - 1], left[0])) {
            copy_values(out, right, right_count);
            copy_values(out + right_count, left, left_count);
        } else {
            merge_runs_in_blocks<ORDER>(kernel_, left, left_count, right, right_count, out);
        }
    }

    void move_across(bool into_scratch, Index from_index, Index to_index, Index count) const
    {
        template_.move_across(into_scratch, from_index, to_index, count);
    }

private:
    [[nodiscard]] bool exact(const PlanRange& range) const
    {
        unsigned kinds = 0;
        for (std::size_t part = range.first_part; part < range.end_part; ++part) {
            kinds |= kinds_[part];
        }
        return kernels_exact_for(kinds);
    }
    [[nodiscard]] const T* from(const PlanRange& range) const
    {
        return range.into_scratch ? values_ : scratch_;
    }
    [[nodiscard]] T* to(const PlanRange& range) const
    {
        return range.into_scratch ? scratch_ : values_;
    }

    const MergeKernel<T>& kernel_;
    T* values_;
    T* scratch_;
    // Before template_, which holds references to them.
    order_less<ORDER> before_;
    msort::identity none_;
    Template template_;
    ParallelTrace* trace_;
    std::vector<unsigned> kinds_;
};

// The parallel sort on `kernel`, the path's for T in ORDER, where the path has one and,
// for floating point, the caller's mode keeps denormals (the threads inherit it; else the
// networks would flush them), as msort::detail::threads_take_kernels tells; else on the
// template merges. False, having touched nothing, where the plan's memory cannot be had.
template <Order ORDER, typename T>
bool sort_on_threads(const MergeKernel<T>* kernel, T* values, T* scratch, Index count,
                     const msort::detail::ThreadsAsked& asked)
{
    const bool on_kernel =
        kernel != nullptr && (!std::is_floating_point_v<T> || msort::detail::denormals_kept());
    if (on_kernel) {
        NumberParallelSteps<ORDER, T> steps(*kernel, values, scratch, asked.trace);
        return msort::detail::sort_in_parallel(steps, count, asked);
    }
    order_less<ORDER> before;
    msort::identity none;
    msort::detail::TemplateParallelSteps<T*, T*, order_less<ORDER>, msort::identity> steps(
        values, scratch, before, none, asked.trace);
    return msort::detail::sort_in_parallel(steps, count, asked);
}

}  // namespace parallel_entries

}  // namespace merge_sort_detail

// Every step, on every thread, on the path read as the sort started (`path`): the kernel is
// looked up once, here, and handed to the bucket pass and the merges' steps.
template <msort::detail::Order ORDER, typename T>
void msort::detail::sort_numbers_on_threads(VectorPath path, T* values, T* scratch, Index count,
                                            const ThreadsAsked& asked)
{
    const unsigned threads = asked.threads == 0 ? hardware_threads() : asked.threads;
    if (threads <= 1 || count < PARALLEL_THRESHOLD) {
        if (scratch == nullptr) {
            sort_number_array_allocating<ORDER>(path, values, count);
        } else {
            sort_number_array<ORDER>(path, values, scratch, count);
        }
        return;
    }
    // Input already in order, or reversed, without the threads (nor a scratch).
    if (sorted_already_in<ORDER>(path, values, count)) {
        return;
    }
    // A scratch of numbers needs no values: left uninitialised, its pages are first
    // touched by the threads that write them, in parallel, rather than zeroed here.
    std::unique_ptr<T[]> own;
    if (scratch == nullptr) {
        own.reset(new (std::nothrow) T[static_cast<std::size_t>(count)]);
        if (own == nullptr) {
            merge_sort_detail::order_less<ORDER> before;
            identity none;
            sort_in_place(values, count, before, none);
            return;
        }
        scratch = own.get();
    }
    namespace entries = merge_sort_detail::parallel_entries;
    const auto* const kernel = merge_sort_detail::kernel_on<T, ORDER>(path);
    // Short of memory for the plan: on the caller's thread, with the same scratch.
    const auto merge_on_threads = [&](T* range, T* lent, Index size) {
        if (!entries::sort_on_threads<ORDER>(kernel, range, lent, size, asked)) {
            sort_number_array<ORDER>(path, range, lent, size);
        }
    };
    // Through the buckets, on the threads; a bucket too large for one thread then sorted
    // by them all.
    namespace parallel_buckets = merge_sort_detail::parallel_buckets;
    if (parallel_buckets::takes_buckets_on_threads(kernel, count) &&
        parallel_buckets::sort_in_buckets_on_threads<ORDER>(
            *kernel, entries::kinds_function<T>(), values, scratch, count, asked,
            [&](Index first, Index size) {
                merge_on_threads(values + first, scratch + first, size);
            })) {
        return;
    }
    merge_on_threads(values, scratch, count);
}

#if !defined(MSORT_HEADER_ONLY)
// This object's type and order (kernels/unit.h).
template void msort::detail::sort_numbers_on_threads<merge_sort_detail::UNIT_ORDER>(
    VectorPath path, merge_sort_detail::UnitType* values, merge_sort_detail::UnitType* scratch,
    Index count, const ThreadsAsked& asked);
#endif
