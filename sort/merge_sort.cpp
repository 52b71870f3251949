// A top-down merge sort: each range is split at its center, both halves are sorted, then
// merged. The recursion (merge_recursion.h) sorts a range into one array by sorting its
// halves into the other and merging across, so no merge copies back; at the top the
// sorted run is copied once, so that both arrays hold it, as merge_sort promises.
//
// This file holds the steps of that recursion over arrays of numbers, for every type and
// order a kernel sorts, and the choice of how each step is done. The recursion splits ranges down
// to a kernel's short range, which the kernel sorts whole; every merge above that goes through
// merge_with(), which takes the cases that need only copies and hands the rest to the kernel
// (merge_kernel.h says what a kernel promises). The kernel is chosen once, from what the processor
// supports.

#include "merge_sort.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "float_mode.h"
#include "merge_kernel.h"
#include "merge_recursion.h"
#include "merge_sort_detail.h"
#include "sort_numbers.h"

namespace merge_sort_detail {

namespace {

// Tuning of the copies between the two arrays: a copy of at least LONG_COPY_BYTES
// whose destination lies 1 to NEAR_BYTES - 1 bytes past its source, modulo PAGE_BYTES,
// goes from the end down (see copy_values). The kernels keep their own tuning at the top
// of their files.
constexpr std::uintptr_t PAGE_BYTES = 4096;
constexpr std::uintptr_t NEAR_BYTES = 64;
constexpr std::size_t LONG_COPY_BYTES = 2048;  // shorter copies are not affected

// Copies from the last element down, 32 bytes at a time.
template <typename T>
void copy_backward(T* to, const T* from, Index count)
{
    constexpr std::size_t PIECE_COUNT = 16 / sizeof(T);  // 16 bytes
    constexpr auto PIECE = static_cast<Index>(PIECE_COUNT);
    Index i = count;
    for (; i >= 2 * PIECE; i -= 2 * PIECE) {
        T upper[PIECE_COUNT];
        T lower[PIECE_COUNT];
        std::memcpy(upper, from + i - PIECE, sizeof upper);
        std::memcpy(lower, from + i - 2 * PIECE, sizeof lower);
        std::memcpy(to + i - PIECE, upper, sizeof upper);
        std::memcpy(to + i - 2 * PIECE, lower, sizeof lower);
    }
    for (; i > 0; --i) {
        to[i - 1] = from[i - 1];
    }
}

// One merge on the given kernel: the runs in[0 .. left_count) and in[left_count .. count),
// each in ORDER, into out[0 .. count).
template <Order ORDER, typename T>
void merge_with(const MergeKernel<T>& kernel, const T* in, T* out, Index left_count, Index count)
{
    const Index right_count = count - left_count;
    if (left_count == 0 || right_count == 0 || !before<ORDER>(in[left_count], in[left_count - 1])) {
        // One run empty, or the two already in order: the merged run is the input as it
        // stands.
        copy_values(out, in, count);
    } else if (before<ORDER>(in[count - 1], in[0])) {
        // The right run wholly before the left: the merge is a swap of the two.
        copy_values(out, in + left_count, right_count);
        copy_values(out + right_count, in, left_count);
    } else if (left_count == (count + 1) / 2) {
        kernel.merge_halves(in, out, left_count, count);
    } else {
        // Not two halves of a range, which the recursion never makes, but merge_runs
        // takes any runs.
        merge_one_by_one<ORDER>(in, left_count, in + left_count, right_count, out);
    }
}

// The steps of the recursion on one kernel, over the two arrays.
template <Order ORDER, typename T>
class KernelSteps {
public:
    static constexpr bool MAY_THROW = false;

    KernelSteps(const MergeKernel<T>& kernel, T* values, T* scratch)
        : kernel_(kernel), values_(values), scratch_(scratch)
    {
    }

    [[nodiscard]] Index short_range() const { return kernel_.short_range; }

    void sort_short(Index first, Index count, bool into_scratch) const
    {
        T* const v = values_ + first;
        T* const s = scratch_ + first;
        kernel_.sort_short(v, s, count, into_scratch ? s : v);
    }

    void merge(Index first, Index left_count, Index count, bool into_scratch) const
    {
        const T* const from = (into_scratch ? values_ : scratch_) + first;
        T* const to = (into_scratch ? scratch_ : values_) + first;
        merge_with<ORDER>(kernel_, from, to, left_count, count);
    }

private:
    const MergeKernel<T>& kernel_;
    T* values_;
    T* scratch_;
};

// Sorts values[first .. first + count), count >= 2, in place; scratch is working space.
template <Order ORDER, typename T>
void sort_values(const MergeKernel<T>& kernel, T* values, T* scratch, Index first, Index count)
{
    KernelSteps<ORDER, T> steps(kernel, values, scratch);
    msort::detail::sort_into(steps, first, count, false);
}

// The int32 sort, ascending, leaving the sorted run in both arrays: copied once to
// scratch.
void sort_both(const MergeKernel<Value>& kernel, Value* values, Value* scratch, Index first,
               Index count)
{
    sort_values<Order::ascending>(kernel, values, scratch, first, count);
    copy_values(scratch + first, values + first, count);
}

// The vector kernel of a path for a type and order; null on the scalar path and on a
// path this processor cannot take.
template <typename T>
const MergeKernel<T>* vector_kernel(MergePath path, Order order)
{
    switch (path) {
    case MergePath::scalar: return nullptr;
    case MergePath::avx2: return avx2_kernel<T>(order);
    case MergePath::neon: return neon_kernel<T>(order);
    }
    return nullptr;
}

const MergeKernel<Value>& kernel_of(MergePath path)
{
    const MergeKernel<Value>* const kernel = vector_kernel<Value>(path, Order::ascending);
    // An unavailable path falls back to the one that always works.
    return kernel != nullptr ? *kernel : scalar_kernel();
}

// The fastest path this processor has, found once; the first call may come from any
// thread (the initialisation of a local static is thread-safe).
MergePath pick_path()
{
    if (neon_kernel<Value>(Order::ascending) != nullptr) {
        return MergePath::neon;
    }
    if (avx2_kernel<Value>(Order::ascending) != nullptr) {
        return MergePath::avx2;
    }
    return MergePath::scalar;
}

const MergeKernel<Value>& chosen_kernel() { return kernel_of(chosen_merge_path()); }

// How many of the k smallest elements of the merge of left[0 .. left_count) and
// right[0 .. right_count) come from the left run; on equal values the left run's first.
Index split_of_runs(const Value* left, Index left_count, const Value* right, Index right_count,
                    Index k)
{
    Index low = k > right_count ? k - right_count : 0;
    Index high = k < left_count ? k : left_count;
    while (low < high) {
        const Index middle = low + ((high - low) / 2);
        if (right[k - middle - 1] < left[middle]) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

// Merges two runs of any lengths on the kernel, which merges halves only: a block of the
// output at a time, its two runs copied side by side into a buffer, the shorter one made
// as long as the other with the largest value. Those sort after every element of the
// block (equal int32 values cannot be told apart), so the block's elements come first
// in the kernel's output and are copied out.
void merge_runs_in_blocks(const Value* left, Index left_count, const Value* right,
                          Index right_count, Value* out)
{
    constexpr Index BLOCK = 2048;
    constexpr Value LARGEST = std::numeric_limits<Value>::max();
    Value runs[2 * BLOCK];
    Value merged[2 * BLOCK];
    const MergeKernel<Value>& kernel = chosen_kernel();
    const Index count = left_count + right_count;
    for (Index done = 0; done < count;) {
        const Index block = count - done < BLOCK ? count - done : BLOCK;
        const Index from_left = split_of_runs(left, left_count, right, right_count, block);
        const Index from_right = block - from_left;
        const Index half = from_left > from_right ? from_left : from_right;
        copy_values(runs, left, from_left);
        std::fill(runs + from_left, runs + half, LARGEST);
        copy_values(runs + half, right, from_right);
        std::fill(runs + half + from_right, runs + (2 * half), LARGEST);
        merge_with<Order::ascending>(kernel, runs, merged, half, 2 * half);
        copy_values(out + done, merged, block);
        left += from_left;
        left_count -= from_left;
        right += from_right;
        right_count -= from_right;
        done += block;
    }
}

// sort_numbers on one path. int32 ascending is sorted on every path (the scalar kernel
// sorts it); every other type and order only by a vector kernel, and only where its
// networks are exact for the values: floating point in the IEEE mode for denormals, with
// neither NaNs nor zeros of both signs among them. Otherwise nothing is touched.
template <typename T>
bool sort_numbers_with(MergePath path, T* values, T* scratch, Index count, Order order)
{
    const MergeKernel<T>* kernel = vector_kernel<T>(path, order);
    if constexpr (std::is_same_v<T, Value>) {
        if (kernel == nullptr && order == Order::ascending) {
            kernel = &scalar_kernel();
        }
    }
    if constexpr (std::is_floating_point_v<T>) {
        if (!msort::detail::denormals_kept()) {
            return false;  // the networks' min and max would flush denormals
        }
    }
    if (kernel == nullptr || (kernel->exact != nullptr && !kernel->exact(values, count))) {
        return false;
    }
    if (count >= 2) {
        if (order == Order::ascending) {
            sort_values<Order::ascending>(*kernel, values, scratch, 0, count);
        } else {
            sort_values<Order::descending>(*kernel, values, scratch, 0, count);
        }
    }
    return true;
}

}  // namespace

// Some memcpy implementations crawl, ten times slower or worse, when the destination lies
// a few bytes past the source modulo 4 KiB: the loads falsely wait on the stores just
// made. Copying from the end down does not meet that.
template <typename T>
void copy_values(T* to, const T* from, Index count)
{
    const std::uintptr_t phase =
        (reinterpret_cast<std::uintptr_t>(to) - reinterpret_cast<std::uintptr_t>(from)) %
        PAGE_BYTES;
    if (count >= static_cast<Index>(LONG_COPY_BYTES / sizeof(T)) && phase != 0 &&
        phase < NEAR_BYTES) {
        copy_backward(to, from, count);
        return;
    }
    if (count > 0) {
        std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(T));
    }
}

template <Order ORDER, typename T>
void merge_one_by_one(const T* left, Index left_count, const T* right, Index right_count, T* out)
{
    Index i = 0;
    Index j = 0;
    while (i < left_count && j < right_count) {
        const T a = left[i];
        const T b = right[j];
        const auto right_first = static_cast<Index>(before<ORDER>(b, a));
        *out++ = right_first != 0 ? b : a;
        j += right_first;
        i += 1 - right_first;
    }
    copy_values(out, left + i, left_count - i);
    out += left_count - i;
    copy_values(out, right + j, right_count - j);
}

template void copy_values<std::int32_t>(std::int32_t*, const std::int32_t*, Index);
template void copy_values<std::uint32_t>(std::uint32_t*, const std::uint32_t*, Index);
template void copy_values<float>(float*, const float*, Index);
template void copy_values<std::int64_t>(std::int64_t*, const std::int64_t*, Index);
template void copy_values<std::uint64_t>(std::uint64_t*, const std::uint64_t*, Index);
template void copy_values<double>(double*, const double*, Index);
template void merge_one_by_one<Order::ascending, std::int32_t>(const std::int32_t*, Index,
                                                               const std::int32_t*, Index,
                                                               std::int32_t*);
template void merge_one_by_one<Order::descending, std::int32_t>(const std::int32_t*, Index,
                                                                const std::int32_t*, Index,
                                                                std::int32_t*);
template void merge_one_by_one<Order::ascending, std::uint32_t>(const std::uint32_t*, Index,
                                                                const std::uint32_t*, Index,
                                                                std::uint32_t*);
template void merge_one_by_one<Order::descending, std::uint32_t>(const std::uint32_t*, Index,
                                                                 const std::uint32_t*, Index,
                                                                 std::uint32_t*);
template void merge_one_by_one<Order::ascending, float>(const float*, Index, const float*, Index,
                                                        float*);
template void merge_one_by_one<Order::descending, float>(const float*, Index, const float*, Index,
                                                         float*);
template void merge_one_by_one<Order::ascending, std::int64_t>(const std::int64_t*, Index,
                                                               const std::int64_t*, Index,
                                                               std::int64_t*);
template void merge_one_by_one<Order::descending, std::int64_t>(const std::int64_t*, Index,
                                                                const std::int64_t*, Index,
                                                                std::int64_t*);
template void merge_one_by_one<Order::ascending, std::uint64_t>(const std::uint64_t*, Index,
                                                                const std::uint64_t*, Index,
                                                                std::uint64_t*);
template void merge_one_by_one<Order::descending, std::uint64_t>(const std::uint64_t*, Index,
                                                                 const std::uint64_t*, Index,
                                                                 std::uint64_t*);
template void merge_one_by_one<Order::ascending, double>(const double*, Index, const double*, Index,
                                                         double*);
template void merge_one_by_one<Order::descending, double>(const double*, Index, const double*,
                                                          Index, double*);

// On their own, a merge and a range's sort leave their run in both arrays: the merge
// writes scratch, which is then copied back.
void merge_runs(std::int32_t* values, std::int32_t* scratch, std::int32_t left_pos,
                std::int32_t right_pos, std::int32_t right_end)
{
    merge_runs_on(chosen_merge_path(), values, scratch, left_pos, right_pos, right_end);
}

void merge_sort_range(std::int32_t* values, std::int32_t* scratch, std::int32_t left,
                      std::int32_t right)
{
    if (left < right) {
        sort_both(chosen_kernel(), values, scratch, left, Index{right} - left + 1);
    }
}

const char* merge_path_name(MergePath path)
{
    switch (path) {
    case MergePath::scalar: return "scalar";
    case MergePath::avx2: return "avx2";
    case MergePath::neon: return "neon";
    }
    return "unknown";
}

bool merge_path_available(MergePath path)
{
    return path == MergePath::scalar || vector_kernel<Value>(path, Order::ascending) != nullptr;
}

MergePath chosen_merge_path()
{
    static const MergePath path = pick_path();
    return path;
}

void merge_sort_on(MergePath path, std::int32_t* values, std::int32_t* scratch, std::int32_t count)
{
    if (count >= 2) {
        sort_both(kernel_of(path), values, scratch, 0, count);
    }
}

void merge_runs_on(MergePath path, std::int32_t* values, std::int32_t* scratch,
                   std::int32_t left_pos, std::int32_t right_pos, std::int32_t right_end)
{
    const Index count = Index{right_end} - left_pos + 1;
    if (count <= 0) {
        return;
    }
    merge_with<Order::ascending>(kernel_of(path), values + left_pos, scratch + left_pos,
                                 right_pos - left_pos, count);
    copy_values(values + left_pos, scratch + left_pos, count);
}

bool sort_numbers_on(MergePath path, std::int32_t* values, std::int32_t* scratch,
                     std::ptrdiff_t count, Order order)
{
    return sort_numbers_with(path, values, scratch, count, order);
}
bool sort_numbers_on(MergePath path, std::uint32_t* values, std::uint32_t* scratch,
                     std::ptrdiff_t count, Order order)
{
    return sort_numbers_with(path, values, scratch, count, order);
}
bool sort_numbers_on(MergePath path, float* values, float* scratch, std::ptrdiff_t count,
                     Order order)
{
    return sort_numbers_with(path, values, scratch, count, order);
}
bool sort_numbers_on(MergePath path, std::int64_t* values, std::int64_t* scratch,
                     std::ptrdiff_t count, Order order)
{
    return sort_numbers_with(path, values, scratch, count, order);
}
bool sort_numbers_on(MergePath path, std::uint64_t* values, std::uint64_t* scratch,
                     std::ptrdiff_t count, Order order)
{
    return sort_numbers_with(path, values, scratch, count, order);
}
bool sort_numbers_on(MergePath path, double* values, double* scratch, std::ptrdiff_t count,
                     Order order)
{
    return sort_numbers_with(path, values, scratch, count, order);
}

}  // namespace merge_sort_detail

// The library's entry for plain numbers: the chosen path.
bool msort::detail::sort_numbers(std::int32_t* values, std::int32_t* scratch, std::ptrdiff_t count,
                                 Order order)
{
    return merge_sort_detail::sort_numbers_on(merge_sort_detail::chosen_merge_path(), values,
                                              scratch, count, order);
}
bool msort::detail::sort_numbers(std::uint32_t* values, std::uint32_t* scratch,
                                 std::ptrdiff_t count, Order order)
{
    return merge_sort_detail::sort_numbers_on(merge_sort_detail::chosen_merge_path(), values,
                                              scratch, count, order);
}
bool msort::detail::sort_numbers(float* values, float* scratch, std::ptrdiff_t count, Order order)
{
    return merge_sort_detail::sort_numbers_on(merge_sort_detail::chosen_merge_path(), values,
                                              scratch, count, order);
}
bool msort::detail::sort_numbers(std::int64_t* values, std::int64_t* scratch, std::ptrdiff_t count,
                                 Order order)
{
    return merge_sort_detail::sort_numbers_on(merge_sort_detail::chosen_merge_path(), values,
                                              scratch, count, order);
}
bool msort::detail::sort_numbers(std::uint64_t* values, std::uint64_t* scratch,
                                 std::ptrdiff_t count, Order order)
{
    return merge_sort_detail::sort_numbers_on(merge_sort_detail::chosen_merge_path(), values,
                                              scratch, count, order);
}
bool msort::detail::sort_numbers(double* values, double* scratch, std::ptrdiff_t count, Order order)
{
    return merge_sort_detail::sort_numbers_on(merge_sort_detail::chosen_merge_path(), values,
                                              scratch, count, order);
}

// values is written, through the steps (clang-tidy does not follow it there).
// NOLINTNEXTLINE(readability-non-const-parameter)
void msort::detail::sort_numbers_into(std::int32_t* values, std::int32_t* scratch,
                                      std::ptrdiff_t first, std::ptrdiff_t count, bool into_scratch)
{
    if (count < 2) {
        if (count == 1 && into_scratch) {
            scratch[first] = values[first];
        }
        return;
    }
    merge_sort_detail::KernelSteps<Order::ascending, std::int32_t> steps(
        merge_sort_detail::chosen_kernel(), values, scratch);
    msort::detail::sort_into(steps, first, count, into_scratch);
}

void msort::detail::merge_number_halves(const std::int32_t* in, std::int32_t* out,
                                        std::ptrdiff_t left_count, std::ptrdiff_t count)
{
    merge_sort_detail::merge_with<Order::ascending>(merge_sort_detail::chosen_kernel(), in, out,
                                                    left_count, count);
}

void msort::detail::merge_number_runs(const std::int32_t* left, std::ptrdiff_t left_count,
                                      const std::int32_t* right, std::ptrdiff_t right_count,
                                      std::int32_t* out)
{
    using merge_sort_detail::copy_values;
    if (left_count == 0 || right_count == 0 || left[left_count - 1] <= right[0]) {
        copy_values(out, left, left_count);
        copy_values(out + left_count, right, right_count);
    } else if (right[right_count - 1] < left[0]) {
        copy_values(out, right, right_count);
        copy_values(out + right_count, left, left_count);
    } else {
        merge_sort_detail::merge_runs_in_blocks(left, left_count, right, right_count, out);
    }
}

void merge_sort(std::int32_t* values, std::int32_t* scratch, std::int32_t count)
{
    // Checked here because count - 1 would overflow for the most negative count.
    if (count < 2) {
        return;
    }
    merge_sort_detail::merge_sort_range(values, scratch, 0, count - 1);
}
