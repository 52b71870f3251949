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

namespace msort::detail {

// Sorts values[0 .. count) stably into ORDER, scratch[0 .. count) lent as working storage
// (its elements are unspecified afterwards). Returns true when done; returns false,
// having written nothing, where this build's kernels do not sort that type in that
// order, and the caller then uses its template merge. Floating point is declined (after
// one read of the values) when a NaN, or zeros of both signs, are among them: there the
// kernels' networks could not give exactly the bytes of a stable merge.
template <Order ORDER, typename T>
bool sort_numbers_in(T* values, T* scratch, Index count);

// Sorts values[0 .. count) stably into ORDER, whatever the values, scratch[0 .. count)
// lent: on the kernels where sort_numbers_in takes them, else by the template merges,
// compiled beside the kernels (floating point with zeros of both signs around them, as
// the key path does). The whole of msort::stable_sort for contiguous numbers in the
// kernels' orders, so that a program's own files instantiate none of it.
template <Order ORDER, typename T>
void sort_number_array(T* values, T* scratch, Index count);

// The same in a scratch of its own, allocated once; in place where that memory cannot be
// had. The allocating forms'.
template <Order ORDER, typename T>
void sort_number_array_allocating(T* values, Index count);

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
// memory cannot be had). Short arrays, and one thread, on the caller's thread. Compiled
// with the parallel steps, in objects of their own.
template <Order ORDER, typename T>
void sort_numbers_on_threads(T* values, T* scratch, Index count, const ThreadsAsked& asked);

// Whether values[0 .. count) are sorted into ORDER with nothing more to do: already in
// order (one read), or in the opposite order and now reversed, where the kernels would
// sort the values (as sort_numbers_in takes them); false, having written nothing,
// otherwise. The parallel forms' look before their threads start.
template <Order ORDER, typename T>
bool sorted_already_in(T* values, Index count);

// The same, in an order known at run time.
template <typename T>
bool sort_numbers(T* values, T* scratch, Index count, Order order)
{
    static_assert(is_number_type<T>(), "sort_numbers takes the types of NumberTypes");
    return order == Order::ascending ? sort_numbers_in<Order::ascending>(values, scratch, count)
                                     : sort_numbers_in<Order::descending>(values, scratch, count);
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

// The steps of the parallel sort on the kernels, for one type and order: each thread runs
// the recursion on its parts of the arrays, and the merges above those parts are done
// whole or in pieces. The same kernels as the sequential sort, so the same bytes.
template <typename T>
struct NumberSteps {
    // The kinds of values[0 .. count); null for integers, which the networks always
    // sort exactly.
    unsigned (*kinds)(const T* values, Index count);
    // Sorts values[first .. first + count) into values or scratch over the same
    // positions, as the recursion sorts any of its ranges (the other array's elements
    // there are unspecified afterwards).
    void (*sort_into)(T* values, T* scratch, Index first, Index count, bool into_scratch);
    // Merges the halves in[0 .. left_count) and in[left_count .. count) into
    // out[0 .. count), as the recursion's merge of a range does; `in` and `out` do not
    // overlap.
    void (*merge_halves)(const T* in, T* out, Index left_count, Index count);
    // Merges the runs left[0 .. left_count) and right[0 .. right_count) into out: a piece
    // of a merge, between two split points. On ties the left run's values come first.
    void (*merge_runs)(const T* left, Index left_count, const T* right, Index right_count, T* out);
};

// The steps for T in ORDER, or null where this build's kernels do not sort that type in
// that order (as sort_numbers declines it); compiled like sort_numbers_in.
template <Order ORDER, typename T>
const NumberSteps<T>* compiled_number_steps();

template <Order ORDER, typename T>
const NumberSteps<T>* number_steps()
{
    static_assert(is_number_type<T>(), "number_steps takes the types of NumberTypes");
    if constexpr (std::is_floating_point_v<T>) {
        // In a flush-to-zero mode, which the threads inherit from the caller, the
        // networks would flush denormals (float_mode.h).
        if (!denormals_kept()) {
            return nullptr;
        }
    }
    return compiled_number_steps<ORDER, T>();
}

// The same, in an order known at run time.
template <typename T>
const NumberSteps<T>* number_steps(Order order)
{
    return order == Order::ascending ? number_steps<Order::ascending, T>()
                                     : number_steps<Order::descending, T>();
}

}  // namespace msort::detail

#endif
