#ifndef MERGE_SORT_SORT_NUMBERS_H
#define MERGE_SORT_SORT_NUMBERS_H

// The compiled half of msort::stable_sort: contiguous arrays of plain numbers sorted by
// the merge kernels (vector ones where the processor has them), with the same recursion
// as every other sort of this library. Installed beside the public headers because
// stable_sort.h calls it; not an interface of its own.

#include <cstddef>
#include <cstdint>

namespace msort::detail {

enum class Order { ascending, descending };

// Sorts values[0 .. count) stably into `order`, scratch[0 .. count) lent as working
// storage (its elements are unspecified afterwards). Returns true when done; returns
// false, having written nothing, where this build's kernels do not sort that type in
// that order, and the caller then uses its template merge. Floating point is declined
// (after one read of the values) when a NaN, or zeros of both signs, are among them:
// there the kernels' networks could not give exactly the bytes of a stable merge.
bool sort_numbers(std::int32_t* values, std::int32_t* scratch, std::ptrdiff_t count, Order order);
bool sort_numbers(std::uint32_t* values, std::uint32_t* scratch, std::ptrdiff_t count, Order order);
bool sort_numbers(float* values, float* scratch, std::ptrdiff_t count, Order order);
bool sort_numbers(std::int64_t* values, std::int64_t* scratch, std::ptrdiff_t count, Order order);
bool sort_numbers(std::uint64_t* values, std::uint64_t* scratch, std::ptrdiff_t count, Order order);
bool sort_numbers(double* values, double* scratch, std::ptrdiff_t count, Order order);

}  // namespace msort::detail

#endif
