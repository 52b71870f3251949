#ifndef SRC_SAMPLE_PLACES_H
#define SRC_SAMPLE_PLACES_H

// Where the number sorts look at an array without reading it all: the one sampler of the
// looks for runs (strays.h), for few distinct values and a crowded spread (bucket_pass.h),
// and for the bucket bounds on threads (parallel_buckets.h).

#include <cstdint>

#include <merge_sort/detail/config.h>

namespace merge_sort_detail {

using msort::detail::Index;

// The place of the i-th value of a sample, one from each stretch of `stride` values
// (stride >= 1), at a place of its own in its stretch (a multiplicative hash of i): at the
// same place in each, a sawtooth whose period divides the stretch would show the same
// values again and again.
inline Index sample_place(int i, Index stride)
{
    const std::uint64_t hash = (static_cast<std::uint64_t>(i) + 1) * 0x9E3779B97F4A7C15ULL;
    return (i * stride) + static_cast<Index>((hash >> 40U) % static_cast<std::uint64_t>(stride));
}

}  // namespace merge_sort_detail

#endif
