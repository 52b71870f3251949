// The copies between the two arrays, which every path's steps make: whole runs that are
// already in order, swapped halves, and the sorted run copied back at the top.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "contract.h"

namespace merge_sort_detail {

namespace copies {

// Tuning of the copies between the two arrays: a copy of at least LONG_COPY_BYTES
// whose destination lies 1 to NEAR_BYTES - 1 bytes past its source, modulo PAGE_BYTES,
// goes from the end down (see copy_bytes). The kernels keep their own tuning at the top
// of their files.
constexpr std::uintptr_t PAGE_BYTES = 4096;
constexpr std::uintptr_t NEAR_BYTES = 64;
constexpr std::size_t LONG_COPY_BYTES = 2048;  // shorter copies are not affected

// Copies from the last byte down, 32 bytes at a time.
inline void copy_backward(unsigned char* to, const unsigned char* from, std::size_t bytes)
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

}  // namespace copies

// Some memcpy implementations crawl, ten times slower or worse, when the destination lies
// a few bytes past the source modulo 4 KiB: the loads falsely wait on the stores just
// made. Copying from the end down does not meet that.
MSORT_COMPILED void copy_bytes(void* to, const void* from, std::size_t bytes)
{
    const std::uintptr_t phase =
        (reinterpret_cast<std::uintptr_t>(to) - reinterpret_cast<std::uintptr_t>(from)) %
        copies::PAGE_BYTES;
    if (bytes >= copies::LONG_COPY_BYTES && phase != 0 && phase < copies::NEAR_BYTES) {
        copies::copy_backward(static_cast<unsigned char*>(to),
                              static_cast<const unsigned char*>(from), bytes);
        return;
    }
    std::memcpy(to, from, bytes);
}

}  // namespace merge_sort_detail
