// The AVX-512 kernels, for x86-64 processors with AVX-512 F, BW, VL and DQ (Intel since
// Skylake-SP, AMD since Zen 4) and an OS that saves the opmask and 512-bit registers. Like
// the AVX2 ones they are compiled into every x86-64 build with per-function target
// attributes, and taken only after a run-time check; where both are there, these.
//
// This file holds AVX-512's operations on each type's lanes; the kernels themselves are
// kernels/networks.h and kernels/merges.h's, built from them. 32-bit types have 16 lanes, 64-bit
// ones 8. Its particulars, against AVX2:
// - every type has its own min, max and compare, unsigned and 64-bit ones included: no
//   flipped sign bits, no compare-and-blend;
// - a compare gives an opmask (a bit a lane), and partial loads and stores take one:
//   they touch no memory outside their lanes;
// - floating point is sorted as integers: each value's bits, the magnitude bits flipped
//   where the sign is set, order as signed integers exactly as the values do (but for
//   NaNs, and -0 before +0: `exact` has ruled out both). The flip is its own inverse,
//   made on every load and undone on every store, two instructions a register. AVX-512's
//   floating-point min and max have half the throughput of its integer ones on AMD's
//   Zen 5, and the networks are bound by it: floats as integers sort 1.5 times as fast;
// - so every register is an integer one, and the shuffles are written once, on its 32-bit
//   or 64-bit lanes, whatever the type.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "paths.h"
#include "platform.h"
#if !defined(MSORT_HEADER_ONLY)
#include "unit.h"
#endif

#if MERGE_SORT_X86
// GCC 12's AVX-512 intrinsics start from a deliberately undefined register, which its
// -Wuninitialized and -Wmaybe-uninitialized then report wherever they are inlined (GCC
// bug 105593, fixed in GCC 13): in this file only.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ < 13
#define MERGE_SORT_GCC_105593 1
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#endif

namespace merge_sort_detail {

#if MERGE_SORT_X86

#if defined(__GNUC__) || defined(__clang__)
#define KERNEL_TARGET __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq")))
#define KERNEL_INLINE \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq"), always_inline)) inline
#else
#define KERNEL_TARGET
#define KERNEL_INLINE __forceinline
#endif

// Named, not anonymous: the objects of every type and order define the same inline
// functions, of which the linker keeps one, and each leaves the other types' unused.
namespace avx512 {

// Tuning, from timings of random arrays of 10^6 on AMD Zen 5 (32 registers; its vector
// units take four 512-bit min or max a cycle, two shuffles):
// - step_vectors: four registers a side of a step of the streamed merge (64 32-bit or 32
//   64-bit elements): with one a side each chain waits on its network's latency and on
//   the choice of the next block; with four both chains keep the units busy (two and four
//   are within the machine's noise of each other).
// - one_by_one: the steps within a register are done on each register on its own (a
//   shuffle, a min, and a max under a constant opmask, into which the compiler folds the
//   blend): there is no cheaper way to regroup two registers' lanes.
// - short_rows: short ranges are sorted in 16 registers (256 32-bit or 128 64-bit
//   elements), faster per element than in 8.
template <typename T>
constexpr int step_vectors()
{
    return 4;
}
template <typename T>
constexpr bool one_by_one()
{
    return true;
}
template <typename T>
constexpr Index short_rows()
{
    return 16;
}
// - bucket_min: the bucket pass (bucket_pass.h) over integers, measured against the merges
//   on random input: 0.72 to 0.83 of their time for 64-bit types from 2^16 elements to
//   2^20 (1.09 at 2^15); for 32-bit ones, with the range read in vectors, 0.83 to 0.89 from
//   2^16 to 2^18 and 0.76 at 10^6 (1.3 at 2^15, and more below, where a bucket holds too
//   few values for its sort to pay its way). Double, spread linearly in the value: 0.85
//   at 2^15, 0.69 to 0.83 from 2^16 to 10^7 for values spread evenly or normally, 0.97 to
//   1.04 for values over many magnitudes. Float, with buckets of some 128 to 256 values
//   (bucket_pass.h) and a branch-free spread: 0.61 to 0.96 from 2^16 to 10^7 for values
//   spread evenly or normally, 0.87 to 0.97 exponentially from 10^5 (1.13 at 2^16, where
//   its first buckets hold ten times the last ones), as before for values over many
//   magnitudes (which a sample sends to the merges).
template <typename T>
constexpr Index bucket_min()
{
    if constexpr (std::is_integral_v<T>) {
        return Index{1} << 16;
    } else {
        return sizeof(T) == 8 ? Index{1} << 15 : Index{1} << 16;
    }
}
// - parallel_bucket_min: the pass on the threads (parallel_buckets.h), as measured
//   (kernels/contract.h).
template <typename T>
constexpr Index parallel_bucket_min()
{
    return PARALLEL_BUCKET_MIN<T>;
}

// ---- Every type's lanes ----------------------------------------------------------------

// s with the lanes set in k replaced by the min or max of a and b, one instruction (OP).
// clang would take the intrinsic apart into a min or max and a masked move, and then fold
// the moves into shuffles: a quarter more time. Hidden from it, it stays one instruction.
#if defined(__clang__)
#define MASKED_MIN_MAX(OP, INTRINSIC, s, k, a, b)                                                \
    __asm__(OP " %[b], %[a], %[s]%{%[k]%}" : [s] "+v"(s) : [a] "v"(a), [b] "v"(b), [k] "Yk"(k)); \
    return s
#else
#define MASKED_MIN_MAX(OP, INTRINSIC, s, k, a, b) return INTRINSIC(s, k, a, b)
#endif

// The 128-bit blocks of four registers transposed: afterwards register i holds block i of
// each of a, b, c and d, in that order.
KERNEL_INLINE void transpose_blocks(__m512i& a, __m512i& b, __m512i& c, __m512i& d)
{
    const __m512i ab_low = _mm512_shuffle_i32x4(a, b, _MM_SHUFFLE(1, 0, 1, 0));
    const __m512i ab_high = _mm512_shuffle_i32x4(a, b, _MM_SHUFFLE(3, 2, 3, 2));
    const __m512i cd_low = _mm512_shuffle_i32x4(c, d, _MM_SHUFFLE(1, 0, 1, 0));
    const __m512i cd_high = _mm512_shuffle_i32x4(c, d, _MM_SHUFFLE(3, 2, 3, 2));
    a = _mm512_shuffle_i32x4(ab_low, cd_low, _MM_SHUFFLE(2, 0, 2, 0));
    b = _mm512_shuffle_i32x4(ab_low, cd_low, _MM_SHUFFLE(3, 1, 3, 1));
    c = _mm512_shuffle_i32x4(ab_high, cd_high, _MM_SHUFFLE(2, 0, 2, 0));
    d = _mm512_shuffle_i32x4(ab_high, cd_high, _MM_SHUFFLE(3, 1, 3, 1));
}

// What every type's lanes share, for a type T held in the registers as integers of its
// width. Each type's Lanes adds min, max, compares and set; the floating-point types
// their flip, as `order_bits` (the identity for integers).
template <typename Self, typename T>
struct Avx512Lanes {
    using Vector = __m512i;
    using V = Vector;
    static constexpr Index LANES = 64 / sizeof(T);
    using Mask = std::conditional_t<LANES == 16, __mmask16, __mmask8>;
    static constexpr bool WIDE = sizeof(T) == 8;
    static constexpr bool MASKED = true;

    KERNEL_INLINE static Mask either(Mask a, Mask b) { return static_cast<Mask>(a | b); }
    KERNEL_INLINE static bool none(Mask m) { return m == 0; }

    KERNEL_INLINE static V load(const T* from)
    {
        return Self::order_bits(_mm512_loadu_si512(from));
    }
    KERNEL_INLINE static void store(T* to, V v) { _mm512_storeu_si512(to, Self::order_bits(v)); }
    // The pad is flipped, loaded around and the whole flipped: the pad's lanes come back
    // as they were.
    KERNEL_INLINE static V load_partial(const T* from, Index count, V pad)
    {
        const auto lanes = static_cast<Mask>((1U << static_cast<unsigned>(count)) - 1U);
        const V raw_pad = Self::order_bits(pad);
        if constexpr (WIDE) {
            return Self::order_bits(_mm512_mask_loadu_epi64(raw_pad, lanes, from));
        } else {
            return Self::order_bits(_mm512_mask_loadu_epi32(raw_pad, lanes, from));
        }
    }
    KERNEL_INLINE static void store_partial(T* to, V v, Index count)
    {
        const auto lanes = static_cast<Mask>((1U << static_cast<unsigned>(count)) - 1U);
        if constexpr (WIDE) {
            _mm512_mask_storeu_epi64(to, lanes, Self::order_bits(v));
        } else {
            _mm512_mask_storeu_epi32(to, lanes, Self::order_bits(v));
        }
    }
    KERNEL_INLINE static V order_bits(V v) { return v; }

    KERNEL_INLINE static V reverse(V v)
    {
        if constexpr (WIDE) {
            return _mm512_permutexvar_epi64(_mm512_setr_epi64(7, 6, 5, 4, 3, 2, 1, 0), v);
        } else {
            return _mm512_permutexvar_epi32(
                _mm512_setr_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0), v);
        }
    }

    // Element i replaced by element i ^ DISTANCE: 128-bit blocks exchanged for partners 8
    // or 4 32-bit lanes apart, 32-bit lanes within each block for 2 or 1.
    template <int DISTANCE>
    KERNEL_INLINE static V swap(V v)
    {
        constexpr int LANE_DISTANCE = DISTANCE * (WIDE ? 2 : 1);
        if constexpr (LANE_DISTANCE == 8) {
            return _mm512_shuffle_i32x4(v, v, _MM_SHUFFLE(1, 0, 3, 2));
        } else if constexpr (LANE_DISTANCE == 4) {
            return _mm512_shuffle_i32x4(v, v, _MM_SHUFFLE(2, 3, 0, 1));
        } else if constexpr (LANE_DISTANCE == 2) {
            return _mm512_shuffle_epi32(v, static_cast<_MM_PERM_ENUM>(_MM_SHUFFLE(1, 0, 3, 2)));
        } else {
            return _mm512_shuffle_epi32(v, static_cast<_MM_PERM_ENUM>(_MM_SHUFFLE(2, 3, 0, 1)));
        }
    }
    // The elements whose index has the bit DISTANCE set from upper, the others from lower:
    // a blend by a constant opmask.
    template <int DISTANCE>
    static constexpr unsigned upper_lanes()
    {
        unsigned lanes = 0;
        for (unsigned i = 0; i < LANES; ++i) {
            lanes |= (i & static_cast<unsigned>(DISTANCE)) != 0 ? 1U << i : 0U;
        }
        return lanes;
    }
    template <int DISTANCE>
    KERNEL_INLINE static V upper(V lower, V upper)
    {
        constexpr auto LANES_SET = static_cast<Mask>(upper_lanes<DISTANCE>());
        if constexpr (WIDE) {
            return _mm512_mask_blend_epi64(LANES_SET, lower, upper);
        } else {
            return _mm512_mask_blend_epi32(LANES_SET, lower, upper);
        }
    }
    // The same lanes made by a min or max under the opmask (GCC folds a blend after both
    // into this itself).
    template <int DISTANCE>
    KERNEL_INLINE static V min_upper(V s, V a, V b)
    {
        return Self::min_masked(s, static_cast<Mask>(upper_lanes<DISTANCE>()), a, b);
    }
    template <int DISTANCE>
    KERNEL_INLINE static V max_upper(V s, V a, V b)
    {
        return Self::max_masked(s, static_cast<Mask>(upper_lanes<DISTANCE>()), a, b);
    }

    // 16 x 16 32-bit elements: each four rows interleaved, which makes each 128-bit block
    // a 4 x 4 transpose, then the blocks transposed across registers. Which register gets
    // which column does not matter to the sort.
    KERNEL_INLINE static void transpose(V& r0, V& r1, V& r2, V& r3, V& r4, V& r5, V& r6, V& r7,
                                        V& r8, V& r9, V& r10, V& r11, V& r12, V& r13, V& r14,
                                        V& r15)
    {
        static_assert(!WIDE, "sixteen columns of 32-bit elements");
        interleave(r0, r1, r2, r3);
        interleave(r4, r5, r6, r7);
        interleave(r8, r9, r10, r11);
        interleave(r12, r13, r14, r15);
        transpose_blocks(r0, r4, r8, r12);
        transpose_blocks(r1, r5, r9, r13);
        transpose_blocks(r2, r6, r10, r14);
        transpose_blocks(r3, r7, r11, r15);
    }
    // 8 x 8 64-bit elements: rows interleaved in pairs, then the blocks transposed.
    KERNEL_INLINE static void transpose(V& r0, V& r1, V& r2, V& r3, V& r4, V& r5, V& r6, V& r7)
    {
        static_assert(WIDE, "eight columns of 64-bit elements");
        interleave(r0, r1);
        interleave(r2, r3);
        interleave(r4, r5);
        interleave(r6, r7);
        transpose_blocks(r0, r2, r4, r6);
        transpose_blocks(r1, r3, r5, r7);
    }
    // Four rows of 32-bit elements into four registers, the 128-bit block k of register m
    // holding column 4k + m of those rows.
    KERNEL_INLINE static void interleave(V& a, V& b, V& c, V& d)
    {
        const __m512i ab_low = _mm512_unpacklo_epi32(a, b);
        const __m512i ab_high = _mm512_unpackhi_epi32(a, b);
        const __m512i cd_low = _mm512_unpacklo_epi32(c, d);
        const __m512i cd_high = _mm512_unpackhi_epi32(c, d);
        a = _mm512_unpacklo_epi64(ab_low, cd_low);
        b = _mm512_unpackhi_epi64(ab_low, cd_low);
        c = _mm512_unpacklo_epi64(ab_high, cd_high);
        d = _mm512_unpackhi_epi64(ab_high, cd_high);
    }
    // Two rows of 64-bit elements into two registers, the 128-bit block k of register m
    // holding column 2k + m of those rows.
    KERNEL_INLINE static void interleave(V& a, V& b)
    {
        const __m512i low = _mm512_unpacklo_epi64(a, b);
        b = _mm512_unpackhi_epi64(a, b);
        a = low;
    }
};

// ---- The lanes of each type ------------------------------------------------------------

template <typename T>
struct Lanes;

// The signed integers of 32 and 64 bits, and the floating-point types held as them.
template <typename T, typename Int>
struct SignedLanes : Avx512Lanes<Lanes<T>, T> {
    using Vector = __m512i;
    using Mask = typename Avx512Lanes<Lanes<T>, T>::Mask;
    KERNEL_INLINE static Vector min(Vector a, Vector b)
    {
        return sizeof(Int) == 4 ? _mm512_min_epi32(a, b) : _mm512_min_epi64(a, b);
    }
    KERNEL_INLINE static Vector max(Vector a, Vector b)
    {
        return sizeof(Int) == 4 ? _mm512_max_epi32(a, b) : _mm512_max_epi64(a, b);
    }
    KERNEL_INLINE static Vector min_masked(Vector s, Mask k, Vector a, Vector b)
    {
        if constexpr (sizeof(Int) == 4) {
            MASKED_MIN_MAX("vpminsd", _mm512_mask_min_epi32, s, k, a, b);
        } else {
            MASKED_MIN_MAX("vpminsq", _mm512_mask_min_epi64, s, k, a, b);
        }
    }
    KERNEL_INLINE static Vector max_masked(Vector s, Mask k, Vector a, Vector b)
    {
        if constexpr (sizeof(Int) == 4) {
            MASKED_MIN_MAX("vpmaxsd", _mm512_mask_max_epi32, s, k, a, b);
        } else {
            MASKED_MIN_MAX("vpmaxsq", _mm512_mask_max_epi64, s, k, a, b);
        }
    }
    KERNEL_INLINE static Mask greater(Vector a, Vector b)
    {
        if constexpr (sizeof(Int) == 4) {
            return _mm512_cmpgt_epi32_mask(a, b);
        } else {
            return _mm512_cmpgt_epi64_mask(a, b);
        }
    }
    KERNEL_INLINE static Mask equal(Vector a, Vector b)
    {
        if constexpr (sizeof(Int) == 4) {
            return _mm512_cmpeq_epi32_mask(a, b);
        } else {
            return _mm512_cmpeq_epi64_mask(a, b);
        }
    }
    KERNEL_INLINE static Vector bit_and(Vector a, Vector b) { return _mm512_and_si512(a, b); }
    // Every lane set to the bits of `value`, and lane 0's bits, as T.
    KERNEL_INLINE static Vector set_bits(Int bits)
    {
        if constexpr (sizeof(Int) == 4) {
            return _mm512_set1_epi32(bits);
        } else {
            return _mm512_set1_epi64(static_cast<long long>(bits));
        }
    }
    KERNEL_INLINE static Int first_bits(Vector v)
    {
        if constexpr (sizeof(Int) == 4) {
            return _mm_cvtsi128_si32(_mm512_castsi512_si128(v));
        } else {
            return _mm_cvtsi128_si64(_mm512_castsi512_si128(v));
        }
    }
    KERNEL_INLINE static Vector set(T value)
    {
        Int bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        return Lanes<T>::order_bits(set_bits(bits));
    }
    KERNEL_INLINE static T first(Vector v)
    {
        const Int bits = first_bits(Lanes<T>::order_bits(v));
        T value{};
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
};

template <>
struct Lanes<std::int32_t> : SignedLanes<std::int32_t, std::int32_t> {
    // SignedLanes has every operation.
};

template <>
struct Lanes<std::int64_t> : SignedLanes<std::int64_t, std::int64_t> {
    // SignedLanes has every operation.
};

// A floating-point value's bits with the magnitude flipped where the sign is set: an
// arithmetic shift spreads the sign over the lane, and one ternary-logic instruction
// computes bits ^ (spread & magnitude) (its table: 0xF0 ^ (0xCC & 0xAA) = 0x78).
template <>
struct Lanes<float> : SignedLanes<float, std::int32_t> {
    using Bits = std::int32_t;
    KERNEL_INLINE static Vector order_bits(Vector v)
    {
        return _mm512_ternarylogic_epi32(v, _mm512_srai_epi32(v, 31), _mm512_set1_epi32(0x7FFFFFFF),
                                         0x78);
    }
    KERNEL_INLINE static Vector bits(Vector v) { return order_bits(v); }
};

template <>
struct Lanes<double> : SignedLanes<double, std::int64_t> {
    using Bits = std::int64_t;
    KERNEL_INLINE static Vector order_bits(Vector v)
    {
        return _mm512_ternarylogic_epi64(v, _mm512_srai_epi64(v, 63),
                                         _mm512_set1_epi64(0x7FFFFFFFFFFFFFFFLL), 0x78);
    }
    KERNEL_INLINE static Vector bits(Vector v) { return order_bits(v); }
};

template <>
struct Lanes<std::uint32_t> : Avx512Lanes<Lanes<std::uint32_t>, std::uint32_t> {
    KERNEL_INLINE static Vector min(Vector a, Vector b) { return _mm512_min_epu32(a, b); }
    KERNEL_INLINE static Vector max(Vector a, Vector b) { return _mm512_max_epu32(a, b); }
    KERNEL_INLINE static Vector min_masked(Vector s, Mask k, Vector a, Vector b)
    {
        MASKED_MIN_MAX("vpminud", _mm512_mask_min_epu32, s, k, a, b);
    }
    KERNEL_INLINE static Vector max_masked(Vector s, Mask k, Vector a, Vector b)
    {
        MASKED_MIN_MAX("vpmaxud", _mm512_mask_max_epu32, s, k, a, b);
    }
    KERNEL_INLINE static Mask greater(Vector a, Vector b) { return _mm512_cmpgt_epu32_mask(a, b); }
    KERNEL_INLINE static Vector set(std::uint32_t value)
    {
        return _mm512_set1_epi32(static_cast<std::int32_t>(value));
    }
    KERNEL_INLINE static std::uint32_t first(Vector v)
    {
        return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(v)));
    }
};

template <>
struct Lanes<std::uint64_t> : Avx512Lanes<Lanes<std::uint64_t>, std::uint64_t> {
    KERNEL_INLINE static Vector min(Vector a, Vector b) { return _mm512_min_epu64(a, b); }
    KERNEL_INLINE static Vector max(Vector a, Vector b) { return _mm512_max_epu64(a, b); }
    KERNEL_INLINE static Vector min_masked(Vector s, Mask k, Vector a, Vector b)
    {
        MASKED_MIN_MAX("vpminuq", _mm512_mask_min_epu64, s, k, a, b);
    }
    KERNEL_INLINE static Vector max_masked(Vector s, Mask k, Vector a, Vector b)
    {
        MASKED_MIN_MAX("vpmaxuq", _mm512_mask_max_epu64, s, k, a, b);
    }
    KERNEL_INLINE static Mask greater(Vector a, Vector b) { return _mm512_cmpgt_epu64_mask(a, b); }
    KERNEL_INLINE static Vector set(std::uint64_t value)
    {
        return _mm512_set1_epi64(static_cast<long long>(value));
    }
    KERNEL_INLINE static std::uint64_t first(Vector v)
    {
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(v)));
    }
};

// The kernels, written once over the operations above (merges.h includes networks.h).
#include "merges.h"

}  // namespace avx512

template <typename T, Order ORDER>
const MergeKernel<T>* avx512_kernel()
{
    return avx512_runs() ? &avx512::KERNEL<T, ORDER> : nullptr;
}

#else

template <typename T, Order ORDER>
const MergeKernel<T>* avx512_kernel()
{
    return nullptr;
}

#endif

#if !defined(MSORT_HEADER_ONLY)
// This object's kernel (kernels/unit.h).
template const MergeKernel<UnitType>* avx512_kernel<UnitType, UNIT_ORDER>();
#endif

}  // namespace merge_sort_detail

// The macros are this file's own (in a header-only build, the next file defines its own).
#undef KERNEL_TARGET
#undef KERNEL_INLINE
#undef MERGE_SORT_X86
#undef MERGE_SORT_NEON
#undef MASKED_MIN_MAX
#if MERGE_SORT_GCC_105593
#pragma GCC diagnostic pop
#undef MERGE_SORT_GCC_105593
#endif
