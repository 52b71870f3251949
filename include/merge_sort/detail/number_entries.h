#ifndef MERGE_SORT_DETAIL_NUMBER_ENTRIES_H
#define MERGE_SORT_DETAIL_NUMBER_ENTRIES_H

// The compiled half of msort::stable_sort: contiguous arrays of plain numbers sorted by
// the merge kernels (vector ones where the processor has them), with the same recursion
// as every other sort of this library, compiled in src/.
//
// The number types are named in one place, NumberTypes (config.h). Each entry is a
// template over the type and the order, declared here and compiled in the library once
// for each type of that list and each order, each in an object of its own: a program
// links the code of the types and orders it sorts, and no other.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "compiled.h"
#include "config.h"
#include "float_mode.h"

namespace merge_sort_detail {

// The vector paths of the compiled library (src/kernels/paths.h), and the one that the sorts
// take now (vector_path.h): an atomic that set_vector_path writes.
enum class VectorPath;
MSORT_COMPILED VectorPath chosen_vector_path();

}  // namespace merge_sort_detail

namespace msort::detail {

// A sort reads the path once, as it starts, and hands it to each of its steps and threads:
// it runs on that path to its end, whatever set_vector_path chooses meanwhile on another
// thread (which the sorts that start after take). The compiled entries take the path so
// read; each of their forms without one is a sort's start, and reads it.
using merge_sort_detail::VectorPath;

// Sorts values[0 .. count) stably into ORDER on the path's kernel, scratch[0 .. count)
// lent as working storage (its elements are unspecified afterwards). Returns true when
// done; returns false, having written nothing, where the path's kernels do not sort that
// type in that order, and the caller then uses its template merge. Floating point is
// declined (after one read of the values) when a NaN, or zeros of both signs, are among
// them: there the kernels' networks could not give exactly the bytes of a stable merge.
template <Order ORDER, typename T>
bool sort_numbers_in(VectorPath path, T* values, T* scratch, Index count);

template <Order ORDER, typename T>
bool sort_numbers_in(T* values, T* scratch, Index count)
{
    return sort_numbers_in<ORDER>(merge_sort_detail::chosen_vector_path(), values, scratch, count);
}

// Whether the path has the kernel for T in ORDER.
template <Order ORDER, typename T>
bool path_sorts(VectorPath path);

// Sorts values[0 .. count) stably into ORDER, whatever the values, scratch[0 .. count)
// lent: on the path's kernels where sort_numbers_in takes them, else by the template
// merges, compiled beside the kernels (floating point with zeros of both signs around
// them, as the key path does). The whole of msort::stable_sort for contiguous numbers in
// the kernels' orders, so that a program's own files instantiate none of it.
template <Order ORDER, typename T>
void sort_number_array(VectorPath path, T* values, T* scratch, Index count);

template <Order ORDER, typename T>
void sort_number_array(T* values, T* scratch, Index count)
{
    sort_number_array<ORDER>(merge_sort_detail::chosen_vector_path(), values, scratch, count);
}

// The same in a scratch of its own, allocated once; in place where that memory cannot be
// had. The allocating forms'.
template <Order ORDER, typename T>
void sort_number_array_allocating(VectorPath path, T* values, Index count);

template <Order ORDER, typename T>
void sort_number_array_allocating(T* values, Index count)
{
    sort_number_array_allocating<ORDER>(merge_sort_detail::chosen_vector_path(), values, count);
}

// How a parallel form asked to be run: on `threads` threads (0: as many as the hardware
// runs), starting a thread failing once `startable` have been started, telling `trace`
// (null: nothing) what the sort did; the last two for the tests (parallel/policies.h).
struct ParallelTrace;
struct ThreadsAsked {
    unsigned threads;
    unsigned startable;
    ParallelTrace* trace;
};

// sort_number_array on the threads asked for (detail/parallel/engine.h), with scratch
// lent, or, where it is null, allocated once (in place on the caller's thread where that
// memory cannot be had), every thread on the path given. Short arrays, and one thread, on
// the caller's thread. Compiled with the parallel steps, in objects of their own.
template <Order ORDER, typename T>
void sort_numbers_on_threads(VectorPath path, T* values, T* scratch, Index count,
                             const ThreadsAsked& asked);

template <Order ORDER, typename T>
void sort_numbers_on_threads(T* values, T* scratch, Index count, const ThreadsAsked& asked)
{
    sort_numbers_on_threads<ORDER>(merge_sort_detail::chosen_vector_path(), values, scratch, count,
                                   asked);
}

// Whether values[0 .. count) are sorted into ORDER with nothing more to do: already in
// order (one read), or in the opposite order and now reversed, where the path's kernels
// would sort the values (as sort_numbers_in takes them); false, having written nothing,
// otherwise. The parallel forms' look before their threads start.
template <Order ORDER, typename T>
bool sorted_already_in(VectorPath path, T* values, Index count);

// The same, in an order known at run time.
template <typename T>
bool sort_numbers(VectorPath path, T* values, T* scratch, Index count, Order order)
{
    static_assert(is_number_type<T>(), "sort_numbers takes the types of NumberTypes");
    return order == Order::ascending
               ? sort_numbers_in<Order::ascending>(path, values, scratch, count)
               : sort_numbers_in<Order::descending>(path, values, scratch, count);
}

template <typename T>
bool sort_numbers(T* values, T* scratch, Index count, Order order)
{
    return sort_numbers(merge_sort_detail::chosen_vector_path(), values, scratch, count, order);
}

// What among floating-point values keeps the kernels' networks from the bytes of the
// plain merges: NaNs, and zeros of both signs (equal, but told apart by their bytes).
// Kinds of parts combine by `|`, so that the parallel sort learns a merge's from its
// parts'.
enum : unsigned { NAN_VALUES = 1U, NEGATIVE_ZEROS = 2U, POSITIVE_ZEROS = 4U };

constexpr bool kernels_exact_for(unsigned kinds)
{
    return (kinds & NAN_VALUES) == 0 &&
           (kinds & (NEGATIVE_ZEROS | POSITIVE_ZEROS)) != (NEGATIVE_ZEROS | POSITIVE_ZEROS);
}

// Whether the parallel sort's steps take the path's kernels for T in ORDER (else they are
// the template merges): where the path has them and, for floating point, the caller's
// mode keeps denormals, which the threads inherit from it (float_mode.h): the networks
// would flush them.
template <Order ORDER, typename T>
bool threads_take_kernels(VectorPath path)
{
    static_assert(is_number_type<T>(), "threads_take_kernels takes the types of NumberTypes");
    if constexpr (std::is_floating_point_v<T>) {
        if (!denormals_kept()) {
            return false;
        }
    }
    return path_sorts<ORDER, T>(path);
}

// The same, in an order known at run time.
template <typename T>
bool threads_take_kernels(VectorPath path, Order order)
{
    return order == Order::ascending ? threads_take_kernels<Order::ascending, T>(path)
                                     : threads_take_kernels<Order::descending, T>(path);
}

}  // namespace msort::detail

#endif
