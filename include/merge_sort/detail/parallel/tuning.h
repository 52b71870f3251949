#ifndef MERGE_SORT_DETAIL_PARALLEL_TUNING_H
#define MERGE_SORT_DETAIL_PARALLEL_TUNING_H

// The parallel layer's tuning constants, each with the reason or the measurement behind it
// ("not measured" where it is a judgement that no run has checked).

#include "../config.h"

namespace msort::detail {

// Ranges shorter than this are sorted on the caller's thread: starting threads and the
// synchronisation between the steps cost more than they save below it. Not measured as a
// cut-off of its own; each thread also gets at least LEAST_PER_THREAD elements.
constexpr Index PARALLEL_THRESHOLD = Index{1} << 15;

// Each thread gets at least this many elements (phases.h): fewer threads are started for
// shorter ranges. Not measured.
constexpr Index LEAST_PER_THREAD = Index{1} << 14;

// The halving goes this many levels below the depth that has a range for each thread, so
// that the threads, taking the parts in turn, finish them at about the same time; but no
// part is made shorter than LEAST_PART (where a deeper cut would, the halving stops
// sooner) (plan.h). Not measured.
constexpr int EXTRA_DEPTH = 3;
constexpr Index LEAST_PART = Index{1} << 12;

// Each level's merges are cut into this many chunks per thread, taken in turn, of at
// least LEAST_PIECE elements each: a thread that the system holds up leaves less undone
// for the others to wait for (split.h). Not measured.
constexpr Index PIECES_PER_THREAD = 4;
constexpr Index LEAST_PIECE = Index{1} << 13;

// The counting sorts and the bucket pass on threads cut the array into this many chunks
// per thread, each counted and scattered as one task, for the same reason; the bucket pass
// cuts its large buckets into as many pieces a thread (counting.h, src/parallel_buckets.h).
// Not measured.
constexpr Index CHUNKS_PER_THREAD = 4;

// Counting pays on threads from PARALLEL_COUNTING_MIN<T> elements, each thread counting at
// least COUNTED_PER_THREAD (best times on AMD Zen 5, 4 and 15 threads, 2^20 to 10^7
// elements): 16 bits from 2^21 (4 threads 25% faster there, 15 threads three times as fast
// at 10^7); 8 bits, whose two passes cost little more than a copy, from 2^23 only.
template <typename T>
constexpr Index PARALLEL_COUNTING_MIN = sizeof(T) == 1 ? Index{1} << 23 : Index{1} << 21;
constexpr Index COUNTED_PER_THREAD = Index{1} << 19;

}  // namespace msort::detail

#endif
