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

// The steps of the parallel sort (parallel_sort.h) for int32 in ascending order, on the
// kernels: each thread runs the same recursion on its part of the arrays, and the
// merges above those parts are done in pieces.
//
// Sorts values[first .. first + count) into values or scratch over the same positions,
// as the recursion sorts any of its ranges (the other array's elements there are
// unspecified afterwards).
void sort_numbers_into(std::int32_t* values, std::int32_t* scratch, std::ptrdiff_t first,
                       std::ptrdiff_t count, bool into_scratch);
// Merges the halves in[0 .. left_count) and in[left_count .. count) into out[0 .. count),
// as the recursion's merge of a range does; `in` and `out` do not overlap.
void merge_number_halves(const std::int32_t* in, std::int32_t* out, std::ptrdiff_t left_count,
                         std::ptrdiff_t count);
// Merges the ascending runs left[0 .. left_count) and right[0 .. right_count) into out:
// a piece of a merge, between two split points. On equal values the left run's come first.
void merge_number_runs(const std::int32_t* left, std::ptrdiff_t left_count,
                       const std::int32_t* right, std::ptrdiff_t right_count, std::int32_t* out);

}  // namespace msort::detail

#endif
