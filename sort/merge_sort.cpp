// A top-down merge sort: each range is split at its center, both halves are sorted, then
// merged into scratch and copied back. Every merge leaves the merged run in both arrays.
//
// This file holds the recursion and the choice of how each step is done. The recursion
// splits ranges down to a kernel's short range, which the kernel sorts whole; every
// merge above that goes through merge_with(), which takes the cases that need only copies
// and hands the rest to the kernel (merge_kernel.h says what a kernel promises). The
// kernel is chosen once, from what the processor supports.

#include "merge_sort.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "merge_kernel.h"
#include "merge_sort_detail.h"

namespace merge_sort_detail {

namespace {

using Index = std::ptrdiff_t;

// Tuning of the copies between the two arrays: a copy of at least LONG_COPY elements
// whose destination lies 1 to NEAR_BYTES - 1 bytes past its source, modulo PAGE_BYTES,
// goes from the end down (see copy_values). The kernels keep their own tuning at the top
// of their files.
constexpr std::uintptr_t PAGE_BYTES = 4096;
constexpr std::uintptr_t NEAR_BYTES = 64;
constexpr std::int32_t LONG_COPY = 512;  // 2 KiB: shorter copies are not affected

// Copies from the last element down, 32 bytes at a time.
void copy_backward(Value* to, const Value* from, Index count)
{
    constexpr Index PIECE = 4;  // 16 bytes
    Index i = count;
    for (; i >= 2 * PIECE; i -= 2 * PIECE) {
        Value upper[PIECE];
        Value lower[PIECE];
        std::memcpy(upper, from + i - PIECE, sizeof upper);
        std::memcpy(lower, from + i - 2 * PIECE, sizeof lower);
        std::memcpy(to + i - PIECE, upper, sizeof upper);
        std::memcpy(to + i - 2 * PIECE, lower, sizeof lower);
    }
    for (; i > 0; --i) {
        to[i - 1] = from[i - 1];
    }
}

// One merge on the given kernel, its runs values[left_pos .. right_pos) and
// values[right_pos .. right_end].
void merge_with(const MergeKernel& kernel, Value* values, Value* scratch, std::int32_t left_pos,
                std::int32_t right_pos, std::int32_t right_end)
{
    Value* const v = values + left_pos;
    Value* const s = scratch + left_pos;
    const std::int32_t count = right_end - left_pos + 1;
    const std::int32_t left_count = right_pos - left_pos;
    const std::int32_t right_count = count - left_count;

    if (left_count == 0 || right_count == 0 || v[left_count - 1] <= v[left_count]) {
        // One run empty, or the two already in order: the merged run is the input as it
        // stands.
        copy_values(s, v, count);
    } else if (v[count - 1] < v[0]) {
        // The right run wholly before the left: the merge is a swap of the two.
        copy_values(s, v + left_count, right_count);
        copy_values(s + right_count, v, left_count);
        copy_values(v, s, count);
    } else if (left_count == (count + 1) / 2) {
        kernel.merge_halves(v, s, left_count, count);
    } else {
        // Not two halves of a range, which the recursion never makes, but merge_runs
        // takes any runs.
        merge_one_by_one(v, left_count, v + left_count, right_count, s);
        copy_values(v, s, count);
    }
}

void sort_range(const MergeKernel& kernel, Value* values, Value* scratch, std::int32_t left,
                std::int32_t right)
{
    if (left >= right) {
        return;
    }
    if (right - left < kernel.short_range) {
        kernel.sort_short(values + left, scratch + left, right - left + 1);
        return;
    }
    // Same as (left + right) / 2 for every valid range, without the overflow.
    const std::int32_t center = left + (right - left) / 2;
    sort_range(kernel, values, scratch, left, center);
    sort_range(kernel, values, scratch, center + 1, right);
    merge_with(kernel, values, scratch, left, center + 1, right);
}

const MergeKernel& kernel_of(MergePath path)
{
    const MergeKernel* kernel = nullptr;
    switch (path) {
    case MergePath::scalar: kernel = &scalar_kernel(); break;
    case MergePath::avx2: kernel = avx2_kernel(); break;
    case MergePath::neon: kernel = neon_kernel(); break;
    }
    // An unavailable path falls back to the one that always works.
    return kernel != nullptr ? *kernel : scalar_kernel();
}

// The fastest path this processor has, found once; the first call may come from any
// thread (the initialisation of a local static is thread-safe).
MergePath pick_path()
{
    if (neon_kernel() != nullptr) {
        return MergePath::neon;
    }
    if (avx2_kernel() != nullptr) {
        return MergePath::avx2;
    }
    return MergePath::scalar;
}

const MergeKernel& chosen_kernel() { return kernel_of(chosen_merge_path()); }

}  // namespace

// Some memcpy implementations crawl, ten times slower or worse, when the destination lies
// a few bytes past the source modulo 4 KiB: the loads falsely wait on the stores just
// made. Copying from the end down does not meet that.
void copy_values(Value* to, const Value* from, std::int32_t count)
{
    const std::uintptr_t phase =
        (reinterpret_cast<std::uintptr_t>(to) - reinterpret_cast<std::uintptr_t>(from)) %
        PAGE_BYTES;
    if (count >= LONG_COPY && phase != 0 && phase < NEAR_BYTES) {
        copy_backward(to, from, count);
        return;
    }
    if (count > 0) {
        std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(Value));
    }
}

void merge_one_by_one(const Value* left, std::ptrdiff_t left_count, const Value* right,
                      std::ptrdiff_t right_count, Value* out)
{
    Index i = 0;
    Index j = 0;
    while (i < left_count && j < right_count) {
        const Value a = left[i];
        const Value b = right[j];
        const auto right_first = static_cast<Index>(b < a);
        *out++ = right_first != 0 ? b : a;
        j += right_first;
        i += 1 - right_first;
    }
    copy_values(out, left + i, static_cast<std::int32_t>(left_count - i));
    out += left_count - i;
    copy_values(out, right + j, static_cast<std::int32_t>(right_count - j));
}

void merge_runs(std::int32_t* values, std::int32_t* scratch, std::int32_t left_pos,
                std::int32_t right_pos, std::int32_t right_end)
{
    merge_with(chosen_kernel(), values, scratch, left_pos, right_pos, right_end);
}

void merge_sort_range(std::int32_t* values, std::int32_t* scratch, std::int32_t left,
                      std::int32_t right)
{
    sort_range(chosen_kernel(), values, scratch, left, right);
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
    switch (path) {
    case MergePath::scalar: return true;
    case MergePath::avx2: return avx2_kernel() != nullptr;
    case MergePath::neon: return neon_kernel() != nullptr;
    }
    return false;
}

MergePath chosen_merge_path()
{
    static const MergePath path = pick_path();
    return path;
}

void merge_sort_on(MergePath path, std::int32_t* values, std::int32_t* scratch, std::int32_t count)
{
    if (count < 2) {
        return;
    }
    sort_range(kernel_of(path), values, scratch, 0, count - 1);
}

void merge_runs_on(MergePath path, std::int32_t* values, std::int32_t* scratch,
                   std::int32_t left_pos, std::int32_t right_pos, std::int32_t right_end)
{
    merge_with(kernel_of(path), values, scratch, left_pos, right_pos, right_end);
}

}  // namespace merge_sort_detail

void merge_sort(std::int32_t* values, std::int32_t* scratch, std::int32_t count)
{
    // Checked here because count - 1 would overflow for the most negative count.
    if (count < 2) {
        return;
    }
    merge_sort_detail::merge_sort_range(values, scratch, 0, count - 1);
}
