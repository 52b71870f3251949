// A top-down merge sort: each range is split at its center, both halves are sorted, then
// merged. The recursion (detail/recursion.h) sorts a range into one array by sorting its
// halves into the other and merging across, so no merge copies back; at the top the
// sorted run is copied once, so that both arrays hold it, as merge_sort promises.
//
// This file holds the steps of that recursion over arrays of numbers, for every type and
// order a kernel sorts, and the choice of how each step is done. The recursion splits ranges down
// to a kernel's short range, which the kernel sorts whole; every merge above that goes through
// merge_with(), which takes the cases that need only copies and hands the rest to the kernel
// (kernels/contract.h says what a kernel promises). The kernel is chosen once, from what the
// processor supports.

#include <merge_sort/merge_sort.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <string_view>
#include <type_traits>
#include <vector>

#include <merge_sort/detail/float_mode.h>
#include <merge_sort/detail/number_entries.h>
#include <merge_sort/detail/recursion.h>
#include <merge_sort/vector_path.h>
#include "kernels/contract.h"
#include "test_seams.h"

namespace merge_sort_detail {

namespace {

// Tuning of the copies between the two arrays: a copy of at least LONG_COPY_BYTES
// whose destination lies 1 to NEAR_BYTES - 1 bytes past its source, modulo PAGE_BYTES,
// goes from the end down (see copy_bytes). The kernels keep their own tuning at the top
// of their files.
constexpr std::uintptr_t PAGE_BYTES = 4096;
constexpr std::uintptr_t NEAR_BYTES = 64;
constexpr std::size_t LONG_COPY_BYTES = 2048;  // shorter copies are not affected

// Copies from the last byte down, 32 bytes at a time.
void copy_backward(unsigned char* to, const unsigned char* from, std::size_t bytes)
{
    constexpr std::size_t PIECE = 16;
    std::size_t i = bytes;
    for (; i >= 2 * PIECE; i -= 2 * PIECE) {
        unsigned char upper[PIECE];
        unsigned char lower[PIECE];
        std::memcpy(upper, from + i - PIECE, PIECE);
        std::memcpy(lower, from + i - (2 * PIECE), PIECE);
        std::memcpy(to + i - PIECE, upper, PIECE);
        std::memcpy(to + i - (2 * PIECE), lower, PIECE);
    }
    std::memcpy(to, from, i);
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
    } else if (left_count == msort::detail::left_half(count)) {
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
    case MergePath::avx512: return avx512_kernel<T>(order);
    case MergePath::neon: return neon_kernel<T>(order);
    }
    return nullptr;
}

// The kernel that sorts T in `order` on a path: its vector kernel, or for int32 ascending
// the scalar one where there is none; null where the path does not sort T in that order.
template <typename T>
const MergeKernel<T>* kernel_on(MergePath path, Order order)
{
    const MergeKernel<T>* kernel = vector_kernel<T>(path, order);
    if constexpr (std::is_same_v<T, Value>) {
        if (kernel == nullptr && order == Order::ascending) {
            kernel = &scalar_kernel();
        }
    }
    return kernel;
}

const MergeKernel<Value>& int32_kernel_on(MergePath path)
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
    if (avx512_kernel<Value>(Order::ascending) != nullptr) {
        return MergePath::avx512;
    }
    if (avx2_kernel<Value>(Order::ascending) != nullptr) {
        return MergePath::avx2;
    }
    return MergePath::scalar;
}

const MergeKernel<Value>& chosen_kernel() { return int32_kernel_on(chosen_merge_path()); }

// The value that comes last in ORDER, which no value of a run the kernels take comes after:
// the largest (ascending) or the smallest (descending); infinities for floating point.
template <Order ORDER, typename T>
constexpr T last_in_order()
{
    using Limits = std::numeric_limits<T>;
    if constexpr (std::is_floating_point_v<T>) {
        return ORDER == Order::ascending ? Limits::infinity() : -Limits::infinity();
    } else {
        return ORDER == Order::ascending ? Limits::max() : Limits::lowest();
    }
}

// Merges two runs of any lengths on the kernel, which merges halves only: a block of the
// output at a time, its two runs copied side by side into a buffer, the shorter one made
// as long as the other with the value that comes last. Values the kernel takes cannot be
// told apart when equal, so the block's elements come first in the kernel's output, as
// those bytes. The kernel writes them to `out` itself where the padding after them still
// falls inside `out` (the next block overwrites it); the last blocks go through a second
// buffer.
template <Order ORDER, typename T>
void merge_runs_in_blocks(const MergeKernel<T>& kernel, const T* left, Index left_count,
                          const T* right, Index right_count, T* out)
{
    constexpr Index BLOCK = 2048;
    constexpr T LAST = last_in_order<ORDER, T>();
    T runs[2 * BLOCK];
    T merged[2 * BLOCK];
    const Index count = left_count + right_count;
    for (Index done = 0; done < count;) {
        const Index block = count - done < BLOCK ? count - done : BLOCK;
        const Index from_left = msort::detail::split_point(left, left_count, right, right_count,
                                                           block, InOrder<ORDER>{});
        const Index from_right = block - from_left;
        const Index half = from_left > from_right ? from_left : from_right;
        copy_values(runs, left, from_left);
        std::fill(runs + from_left, runs + half, LAST);
        copy_values(runs + half, right, from_right);
        std::fill(runs + half + from_right, runs + (2 * half), LAST);
        if (done + (2 * half) <= count) {
            merge_with<ORDER>(kernel, runs, out + done, half, 2 * half);
        } else {
            merge_with<ORDER>(kernel, runs, merged, half, 2 * half);
            copy_values(out + done, merged, block);
        }
        left += from_left;
        left_count -= from_left;
        right += from_right;
        right_count -= from_right;
        done += block;
    }
}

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
        const MergeKernel<T>* const kernel = kernel_on<T>(chosen_merge_path(), ORDER);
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

// sort_numbers on one path. int32 ascending is sorted on every path (the scalar kernel
// sorts it); every other type and order only by a vector kernel, and only where its
// networks are exact for the values: floating point in the IEEE mode for denormals, with
// neither NaNs nor zeros of both signs among them. Otherwise nothing is touched.
template <typename T>
bool sort_numbers_with(MergePath path, T* values, T* scratch, Index count, Order order)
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
    last_numbers_kernel = kernel->name;
    if (count >= 2) {
        if (order == Order::ascending) {
            sort_values<Order::ascending>(*kernel, values, scratch, 0, count);
        } else {
            sort_values<Order::descending>(*kernel, values, scratch, 0, count);
        }
    }
    return true;
}

// What the library does for one number type, found by the type's place in NumberTypes.
struct NumberEntry {
    bool (*sort_on)(MergePath path, void* values, void* scratch, Index count, Order order);
    const void* (*steps)(Order order);
};

template <typename T>
bool sort_on(MergePath path, void* values, void* scratch, Index count, Order order)
{
    return sort_numbers_with(path, static_cast<T*>(values), static_cast<T*>(scratch), count, order);
}

// The parallel steps on the chosen path, where it sorts T in that order.
template <typename T>
const void* steps_of(Order order)
{
    if (kernel_on<T>(chosen_merge_path(), order) == nullptr) {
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

// Some memcpy implementations crawl, ten times slower or worse, when the destination lies
// a few bytes past the source modulo 4 KiB: the loads falsely wait on the stores just
// made. Copying from the end down does not meet that.
void copy_bytes(void* to, const void* from, std::size_t bytes)
{
    const std::uintptr_t phase =
        (reinterpret_cast<std::uintptr_t>(to) - reinterpret_cast<std::uintptr_t>(from)) %
        PAGE_BYTES;
    if (bytes >= LONG_COPY_BYTES && phase != 0 && phase < NEAR_BYTES) {
        copy_backward(static_cast<unsigned char*>(to), static_cast<const unsigned char*>(from),
                      bytes);
        return;
    }
    std::memcpy(to, from, bytes);
}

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
    case MergePath::avx512: return "avx512";
    case MergePath::neon: return "neon";
    }
    return "unknown";
}

bool merge_path_available(MergePath path)
{
    return path == MergePath::scalar || vector_kernel<Value>(path, Order::ascending) != nullptr;
}

const char* last_sort_numbers_kernel() { return last_numbers_kernel; }

namespace {

// Every path, the fastest first.
constexpr MergePath PATHS_BY_SPEED[] = {MergePath::avx512, MergePath::avx2, MergePath::neon,
                                        MergePath::scalar};

// The available path of that name, if any.
bool path_named(std::string_view name, MergePath& path)
{
    for (const MergePath candidate : PATHS_BY_SPEED) {
        if (name == merge_path_name(candidate) && merge_path_available(candidate)) {
            path = candidate;
            return true;
        }
    }
    return false;
}

// The path the sorts take: the fastest, or the one MSORT_VECTOR_PATH names where that is
// available, found at the first call (a thread-safe local static); then what
// set_vector_path chooses.
std::atomic<MergePath>& chosen_path()
{
    static std::atomic<MergePath> path{[] {
        MergePath named = MergePath::scalar;
        // Read once, before any thread of the library's runs: no setenv can race it here.
        const char* const name = std::getenv("MSORT_VECTOR_PATH");  // NOLINT(concurrency-mt-unsafe)
        return name != nullptr && path_named(name, named) ? named : pick_path();
    }()};
    return path;
}

}  // namespace

MergePath chosen_merge_path() { return chosen_path().load(std::memory_order_relaxed); }

void merge_sort_on(MergePath path, std::int32_t* values, std::int32_t* scratch, std::int32_t count)
{
    if (count >= 2) {
        sort_both(int32_kernel_on(path), values, scratch, 0, count);
    }
}

void merge_runs_on(MergePath path, std::int32_t* values, std::int32_t* scratch,
                   std::int32_t left_pos, std::int32_t right_pos, std::int32_t right_end)
{
    const Index count = Index{right_end} - left_pos + 1;
    if (count <= 0) {
        return;
    }
    merge_with<Order::ascending>(int32_kernel_on(path), values + left_pos, scratch + left_pos,
                                 right_pos - left_pos, count);
    copy_values(values + left_pos, scratch + left_pos, count);
}

bool sort_numbers_on_of(MergePath path, int type, void* values, void* scratch, std::ptrdiff_t count,
                        Order order)
{
    return entry_of(type).sort_on(path, values, scratch, count, order);
}

}  // namespace merge_sort_detail

// The library's entries for plain numbers: the chosen path.
bool msort::detail::sort_numbers_of(int type, void* values, void* scratch, Index count, Order order)
{
    return merge_sort_detail::sort_numbers_on_of(merge_sort_detail::chosen_merge_path(), type,
                                                 values, scratch, count, order);
}

const void* msort::detail::number_steps_of(int type, Order order)
{
    return merge_sort_detail::entry_of(type).steps(order);
}

void merge_sort(std::int32_t* values, std::int32_t* scratch, std::int32_t count)
{
    // Checked here because count - 1 would overflow for the most negative count.
    if (count < 2) {
        return;
    }
    merge_sort_detail::merge_sort_range(values, scratch, 0, count - 1);
}

const char* msort::vector_path() noexcept
{
    return merge_sort_detail::merge_path_name(merge_sort_detail::chosen_merge_path());
}

std::vector<const char*> msort::available_vector_paths()
{
    std::vector<const char*> names;
    for (const merge_sort_detail::MergePath path : merge_sort_detail::PATHS_BY_SPEED) {
        if (merge_sort_detail::merge_path_available(path)) {
            names.push_back(merge_sort_detail::merge_path_name(path));
        }
    }
    return names;
}

bool msort::set_vector_path(std::string_view name) noexcept
{
    merge_sort_detail::MergePath path = merge_sort_detail::MergePath::scalar;
    if (!merge_sort_detail::path_named(name, path)) {
        return false;
    }
    merge_sort_detail::chosen_path().store(path, std::memory_order_relaxed);
    return true;
}
