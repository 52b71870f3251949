// The AVX2 kernels, for x86-64 processors that have AVX2 and an OS that saves the 256-bit
// registers. They are compiled into every x86-64 build with per-function target
// attributes (no -mavx2 or /arch for the build), and only taken after a run-time check.
//
// This file holds AVX2's operations on each type's lanes; the kernels themselves are
// kernels/networks.h and kernels/merges.h's, built from them. 32-bit types have 8 lanes, 64-bit
// ones 4. The shuffles are written once, on the register's 32-bit lanes as floats or its 64-bit
// lanes as doubles, whatever the type: a cast between register types costs nothing. Its
// particulars:
// - AVX2 has no 64-bit min and max: they are a compare and a blend;
// - unsigned 64-bit values are held in the registers with their sign bits flipped, so
//   that the signed compare orders them: every load flips and every store flips back;
// - partial loads and stores are masked ones, which touch no memory outside their lanes.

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
#include <immintrin.h>
#endif

namespace merge_sort_detail {

#if MERGE_SORT_X86

// GCC and clang compile a function for AVX2 when told so, the rest of the build staying
// baseline x86-64; MSVC compiles AVX2 intrinsics anywhere.
#if defined(__GNUC__) || defined(__clang__)
#define KERNEL_TARGET __attribute__((target("avx2")))
#define KERNEL_INLINE __attribute__((target("avx2"), always_inline)) inline
#else
#define KERNEL_TARGET
#define KERNEL_INLINE __forceinline
#endif

// Named, not anonymous: the objects of every type and order define the same inline
// functions, of which the linker keeps one, and each leaves the other types' unused.
namespace avx2 {

// Tuning, from timings of random arrays of 10^6 on Zen 3, whose vector units take two
// shuffles and four min or max a cycle:
// - the register merges of up to 8 registers a run (kernels/merges.h) take 16 registers,
//   all AVX2 has: a few spill, which costs less than streaming them.
// - step_vectors: registers a side of a step of the streamed merge. Each chain waits on
//   its network's latency; a longer block makes fewer steps of more work each. For float
//   (whose min and max take 3 cycles, against 1 for integers) and the 64-bit types two
//   registers a side are faster (float by 10%); for 32-bit integers one (by 1 to 2%).
// - one_by_one: whether a network's steps within a register are done on each register on
//   its own (a shuffle, a min and a max, a blend) rather than on two registers at once
//   (two shuffles, a min and a max, two shuffles back: fewer instructions, a longer
//   latency). One by one is 12% faster for 32-bit integers and even for float; two at
//   once 3 to 8% faster for the 64-bit types, whose min and max are a compare and two
//   blends.
template <typename T>
constexpr int step_vectors()
{
    return std::is_integral_v<T> && sizeof(T) == 4 ? 1 : 2;
}
template <typename T>
constexpr bool one_by_one()
{
    return sizeof(T) == 4;
}
template <typename T>
constexpr Index short_rows()
{
    return 8;
}
// - bucket_min: the bucket pass (bucket_pass.h) over integers, measured against the merges
//   on random input: 0.51 to 0.72 of their time for 64-bit types from 2^14 elements to
//   2^20, 0.66 to 0.84 for 32-bit ones from 2^15 (0.74 at 2^14). Double, spread linearly
//   in the value: 0.58 to 0.87 from 2^14 to 10^7 for values spread evenly or normally, 0.97
//   to 1.03 for values over many magnitudes. Float, with buckets of some 128 to 256 values
//   (bucket_pass.h) and a branch-free spread: 0.58 to 0.86 from 2^16 to 10^7 evenly or
//   normally spread, 0.83 to 0.97 exponentially, as before over many magnitudes (which a
//   sample sends to the merges).
template <typename T>
constexpr Index bucket_min()
{
    if constexpr (std::is_integral_v<T>) {
        return sizeof(T) == 8 ? Index{1} << 14 : Index{1} << 15;
    } else {
        return sizeof(T) == 8 ? Index{1} << 14 : Index{1} << 16;
    }
}
// - parallel_bucket_min: the pass on the threads (parallel_buckets.h), as measured
//   (kernels/contract.h).
template <typename T>
constexpr Index parallel_bucket_min()
{
    return PARALLEL_BUCKET_MIN<T>;
}

// ---- Shuffles on every register type -------------------------------------------------

KERNEL_INLINE __m256 as_ps(__m256 v) { return v; }
KERNEL_INLINE __m256 as_ps(__m256i v) { return _mm256_castsi256_ps(v); }
KERNEL_INLINE __m256 as_ps(__m256d v) { return _mm256_castpd_ps(v); }
KERNEL_INLINE __m256d as_pd(__m256d v) { return v; }
KERNEL_INLINE __m256d as_pd(__m256i v) { return _mm256_castsi256_pd(v); }

// The register of an element type (a vector type is not a template argument that GCC
// keeps its attributes on, so the element type stands for it).
template <typename T>
struct RegisterOf {
    using type = __m256i;
};
template <>
struct RegisterOf<float> {
    using type = __m256;
};
template <>
struct RegisterOf<double> {
    using type = __m256d;
};

template <typename T>
KERNEL_INLINE typename RegisterOf<T>::type to(__m256 v)
{
    if constexpr (std::is_same_v<T, float>) {
        return v;
    } else if constexpr (std::is_same_v<T, double>) {
        return _mm256_castps_pd(v);
    } else {
        return _mm256_castps_si256(v);
    }
}

template <typename T>
KERNEL_INLINE typename RegisterOf<T>::type to(__m256d v)
{
    return to<T>(_mm256_castpd_ps(v));
}

// What every type's lanes share, for a type T; Self, the type's own Lanes, adds the operations that
// depend on the type (loads, stores, min, max, compares).
template <typename Self, typename T>
struct Avx2Lanes {
    using V = typename RegisterOf<T>::type;
    using Vector = V;
    using Mask = __m256i;
    static constexpr Index LANES = 32 / sizeof(T);
    // 32-bit lanes of an element: 1 or 2.
    static constexpr int WIDTH = sizeof(T) / 4;
    static constexpr bool MASKED = false;

    KERNEL_INLINE static Mask either(Mask a, Mask b) { return _mm256_or_si256(a, b); }
    KERNEL_INLINE static bool none(Mask m) { return _mm256_testz_si256(m, m) != 0; }

    // The 32-bit lanes of the first `count` elements (0 to LANES) set, the rest clear.
    KERNEL_INLINE static __m256i first_lanes(Index count)
    {
        return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count * WIDTH)),
                                  _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    }
    KERNEL_INLINE static V load_partial(const T* from, Index count, V pad)
    {
        const __m256i mask = first_lanes(count);
        return to<T>(_mm256_blendv_ps(as_ps(pad), as_ps(Self::load_masked(from, mask)),
                                      _mm256_castsi256_ps(mask)));
    }
    KERNEL_INLINE static void store_partial(T* to, V v, Index count)
    {
        Self::store_masked(to, first_lanes(count), v);
    }

    KERNEL_INLINE static V reverse(V v)
    {
        if constexpr (WIDTH == 1) {
            const __m256i index = _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0);
#if defined(__clang__)
            // clang would make this two shuffles (vpshufd, vpermq) instead of one.
            __m256 reversed;
            __asm__("vpermps %1, %2, %0" : "=x"(reversed) : "x"(as_ps(v)), "x"(index));
            return to<T>(reversed);
#else
            return to<T>(_mm256_permutevar8x32_ps(as_ps(v), index));
#endif
        } else {
            return to<T>(_mm256_permute4x64_pd(as_pd(v), _MM_SHUFFLE(0, 1, 2, 3)));
        }
    }

    // Partners 4 32-bit lanes apart are the two 128-bit halves; 2 apart, the pairs of
    // each half's four lanes; 1 apart, its even and odd lanes.
    template <int DISTANCE>
    KERNEL_INLINE static void split(V& a, V& b)
    {
        const __m256 x = as_ps(a);
        const __m256 y = as_ps(b);
        constexpr int LANE_DISTANCE = DISTANCE * WIDTH;
        if constexpr (LANE_DISTANCE == 4) {
            a = to<T>(_mm256_permute2f128_ps(x, y, 0x20));
            b = to<T>(_mm256_permute2f128_ps(x, y, 0x31));
        } else if constexpr (LANE_DISTANCE == 2) {
            a = to<T>(_mm256_shuffle_ps(x, y, _MM_SHUFFLE(1, 0, 1, 0)));
            b = to<T>(_mm256_shuffle_ps(x, y, _MM_SHUFFLE(3, 2, 3, 2)));
        } else {
            a = to<T>(_mm256_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0)));
            b = to<T>(_mm256_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1)));
        }
    }
    template <int DISTANCE>
    KERNEL_INLINE static void join(V& a, V& b)
    {
        if constexpr (DISTANCE * WIDTH == 1) {
            const __m256 x = as_ps(a);
            const __m256 y = as_ps(b);
            a = to<T>(_mm256_unpacklo_ps(x, y));
            b = to<T>(_mm256_unpackhi_ps(x, y));
        } else {
            split<DISTANCE>(a, b);  // its own inverse at these distances
        }
    }

    // Element i replaced by element i ^ DISTANCE.
    template <int DISTANCE>
    KERNEL_INLINE static V swap(V v)
    {
        const __m256 x = as_ps(v);
        constexpr int LANE_DISTANCE = DISTANCE * WIDTH;
        if constexpr (LANE_DISTANCE == 4) {
#if defined(__clang__)
            // clang would make this a vpermq, which on AMD's Zen takes longer than
            // vperm2f128, here on the streamed merge's chain: 13% of clang's time.
            __m256 swapped;
            __asm__("vperm2f128 $1, %1, %1, %0" : "=x"(swapped) : "x"(x));
            return to<T>(swapped);
#else
            return to<T>(_mm256_permute2f128_ps(x, x, 0x01));
#endif
        } else if constexpr (LANE_DISTANCE == 2) {
            return to<T>(_mm256_permute_ps(x, _MM_SHUFFLE(1, 0, 3, 2)));
        } else {
            return to<T>(_mm256_permute_ps(x, _MM_SHUFFLE(2, 3, 0, 1)));
        }
    }
    // The 32-bit lanes whose index has the bit `lane_distance` set.
    static constexpr unsigned lanes_with_bit(unsigned lane_distance)
    {
        unsigned lanes = 0;
        for (unsigned i = 0; i < 8; ++i) {
            lanes |= (i & lane_distance) != 0 ? 1U << i : 0U;
        }
        return lanes;
    }
    // The elements whose index has the bit DISTANCE set from upper, the others from lower.
    template <int DISTANCE>
    KERNEL_INLINE static V upper(V lower, V upper)
    {
        constexpr auto MASK = static_cast<int>(lanes_with_bit(DISTANCE * WIDTH));
        return to<T>(_mm256_blend_ps(as_ps(lower), as_ps(upper), MASK));
    }

    // 8 x 8 32-bit elements: pairs of rows interleaved, then pairs of pairs, then the
    // halves exchanged. Which register gets which column does not matter to the sort.
    KERNEL_INLINE static void transpose(V& r0, V& r1, V& r2, V& r3, V& r4, V& r5, V& r6, V& r7)
    {
        static_assert(WIDTH == 1, "eight columns of 32-bit elements");
        const __m256 t0 = _mm256_unpacklo_ps(as_ps(r0), as_ps(r1));
        const __m256 t1 = _mm256_unpackhi_ps(as_ps(r0), as_ps(r1));
        const __m256 t2 = _mm256_unpacklo_ps(as_ps(r2), as_ps(r3));
        const __m256 t3 = _mm256_unpackhi_ps(as_ps(r2), as_ps(r3));
        const __m256 t4 = _mm256_unpacklo_ps(as_ps(r4), as_ps(r5));
        const __m256 t5 = _mm256_unpackhi_ps(as_ps(r4), as_ps(r5));
        const __m256 t6 = _mm256_unpacklo_ps(as_ps(r6), as_ps(r7));
        const __m256 t7 = _mm256_unpackhi_ps(as_ps(r6), as_ps(r7));
        const __m256 s0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 s1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 s2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 s3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 s4 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 s5 = _mm256_shuffle_ps(t4, t6, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 s6 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(1, 0, 1, 0));
        const __m256 s7 = _mm256_shuffle_ps(t5, t7, _MM_SHUFFLE(3, 2, 3, 2));
        r0 = to<T>(_mm256_permute2f128_ps(s0, s4, 0x20));
        r1 = to<T>(_mm256_permute2f128_ps(s1, s5, 0x20));
        r2 = to<T>(_mm256_permute2f128_ps(s2, s6, 0x20));
        r3 = to<T>(_mm256_permute2f128_ps(s3, s7, 0x20));
        r4 = to<T>(_mm256_permute2f128_ps(s0, s4, 0x31));
        r5 = to<T>(_mm256_permute2f128_ps(s1, s5, 0x31));
        r6 = to<T>(_mm256_permute2f128_ps(s2, s6, 0x31));
        r7 = to<T>(_mm256_permute2f128_ps(s3, s7, 0x31));
    }
    // 4 x 4 64-bit elements: register c gets column c.
    KERNEL_INLINE static void transpose(V& r0, V& r1, V& r2, V& r3)
    {
        static_assert(WIDTH == 2, "four columns of 64-bit elements");
        const __m256d t0 = _mm256_unpacklo_pd(as_pd(r0), as_pd(r1));
        const __m256d t1 = _mm256_unpackhi_pd(as_pd(r0), as_pd(r1));
        const __m256d t2 = _mm256_unpacklo_pd(as_pd(r2), as_pd(r3));
        const __m256d t3 = _mm256_unpackhi_pd(as_pd(r2), as_pd(r3));
        r0 = to<T>(_mm256_permute2f128_pd(t0, t2, 0x20));
        r1 = to<T>(_mm256_permute2f128_pd(t1, t3, 0x20));
        r2 = to<T>(_mm256_permute2f128_pd(t0, t2, 0x31));
        r3 = to<T>(_mm256_permute2f128_pd(t1, t3, 0x31));
    }
};

// ---- The lanes of each type ------------------------------------------------------------

template <typename T>
struct Lanes;

// The integer loads and stores, for the integer types.
template <typename T>
KERNEL_INLINE __m256i load_integers(const T* from)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
}
template <typename T>
KERNEL_INLINE void store_integers(T* to, __m256i v)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
}

template <>
struct Lanes<std::int32_t> : Avx2Lanes<Lanes<std::int32_t>, std::int32_t> {
    using T = std::int32_t;
    KERNEL_INLINE static Vector load(const T* from) { return load_integers(from); }
    KERNEL_INLINE static void store(T* to, Vector v) { store_integers(to, v); }
    KERNEL_INLINE static Vector load_masked(const T* from, __m256i mask)
    {
        return _mm256_maskload_epi32(from, mask);
    }
    KERNEL_INLINE static void store_masked(T* to, __m256i mask, Vector v)
    {
        _mm256_maskstore_epi32(to, mask, v);
    }
    KERNEL_INLINE static Vector min(Vector a, Vector b) { return _mm256_min_epi32(a, b); }
    KERNEL_INLINE static Vector max(Vector a, Vector b) { return _mm256_max_epi32(a, b); }
    KERNEL_INLINE static Mask greater(Vector a, Vector b) { return _mm256_cmpgt_epi32(a, b); }
    KERNEL_INLINE static Mask equal(Vector a, Vector b) { return _mm256_cmpeq_epi32(a, b); }
    KERNEL_INLINE static Vector bit_and(Vector a, Vector b) { return _mm256_and_si256(a, b); }
    KERNEL_INLINE static Vector set(T value) { return _mm256_set1_epi32(value); }
    KERNEL_INLINE static T first(Vector v) { return _mm256_cvtsi256_si32(v); }
};

// Unsigned compares are signed ones with the sign bits flipped.
template <>
struct Lanes<std::uint32_t> : Avx2Lanes<Lanes<std::uint32_t>, std::uint32_t> {
    using T = std::uint32_t;
    KERNEL_INLINE static Vector load(const T* from) { return load_integers(from); }
    KERNEL_INLINE static void store(T* to, Vector v) { store_integers(to, v); }
    KERNEL_INLINE static Vector load_masked(const T* from, __m256i mask)
    {
        return _mm256_maskload_epi32(reinterpret_cast<const int*>(from), mask);
    }
    KERNEL_INLINE static void store_masked(T* to, __m256i mask, Vector v)
    {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(to), mask, v);
    }
    KERNEL_INLINE static Vector min(Vector a, Vector b) { return _mm256_min_epu32(a, b); }
    KERNEL_INLINE static Vector max(Vector a, Vector b) { return _mm256_max_epu32(a, b); }
    KERNEL_INLINE static Mask greater(Vector a, Vector b)
    {
        const Vector sign = _mm256_set1_epi32(std::numeric_limits<std::int32_t>::min());
        return _mm256_cmpgt_epi32(_mm256_xor_si256(a, sign), _mm256_xor_si256(b, sign));
    }
    KERNEL_INLINE static Vector set(T value)
    {
        return _mm256_set1_epi32(static_cast<std::int32_t>(value));
    }
    KERNEL_INLINE static T first(Vector v) { return static_cast<T>(_mm256_cvtsi256_si32(v)); }
};

template <>
struct Lanes<float> : Avx2Lanes<Lanes<float>, float> {
    using Bits = std::int32_t;
    KERNEL_INLINE static Vector load(const float* from) { return _mm256_loadu_ps(from); }
    KERNEL_INLINE static void store(float* to, Vector v) { _mm256_storeu_ps(to, v); }
    KERNEL_INLINE static Vector load_masked(const float* from, __m256i mask)
    {
        return _mm256_maskload_ps(from, mask);
    }
    KERNEL_INLINE static void store_masked(float* to, __m256i mask, Vector v)
    {
        _mm256_maskstore_ps(to, mask, v);
    }
    KERNEL_INLINE static Vector min(Vector a, Vector b) { return _mm256_min_ps(a, b); }
    KERNEL_INLINE static Vector max(Vector a, Vector b) { return _mm256_max_ps(a, b); }
    KERNEL_INLINE static Mask greater(Vector a, Vector b)
    {
        return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_GT_OQ));
    }
    KERNEL_INLINE static Vector set(float value) { return _mm256_set1_ps(value); }
    KERNEL_INLINE static float first(Vector v) { return _mm256_cvtss_f32(v); }
    KERNEL_INLINE static __m256i bits(Vector v) { return _mm256_castps_si256(v); }
};

// 64-bit min and max: a compare, then a blend by its result. FLIP is the sign bit for
// unsigned values (held flipped, see above), 0 for signed ones.
template <typename T, std::uint64_t FLIP>
struct Avx2Lanes64 : Avx2Lanes<Lanes<T>, T> {
    using Vector = __m256i;
    using Mask = __m256i;
    KERNEL_INLINE static Vector flip(Vector v)
    {
        if constexpr (FLIP == 0) {
            return v;
        } else {
            return _mm256_xor_si256(v, _mm256_set1_epi64x(static_cast<long long>(FLIP)));
        }
    }
    KERNEL_INLINE static Vector load(const T* from) { return flip(load_integers(from)); }
    KERNEL_INLINE static void store(T* to, Vector v) { store_integers(to, flip(v)); }
    KERNEL_INLINE static Vector load_masked(const T* from, __m256i mask)
    {
        return flip(_mm256_maskload_epi64(reinterpret_cast<const long long*>(from), mask));
    }
    KERNEL_INLINE static void store_masked(T* to, __m256i mask, Vector v)
    {
        _mm256_maskstore_epi64(reinterpret_cast<long long*>(to), mask, flip(v));
    }
    KERNEL_INLINE static Mask greater(Vector a, Vector b) { return _mm256_cmpgt_epi64(a, b); }
    // The blend of doubles: GCC turns _mm256_blendv_epi8 by a compare's result into a
    // byte compare and a blend, one instruction more.
    KERNEL_INLINE static Vector pick(Vector a, Vector b, Mask mask)
    {
        return _mm256_castpd_si256(_mm256_blendv_pd(as_pd(a), as_pd(b), _mm256_castsi256_pd(mask)));
    }
    // min and max by one compare's result. clang would see a min and a max in them and
    // make each of its own compare again: hidden from it, the compare is made once.
    KERNEL_INLINE static Mask ordered(Vector a, Vector b)
    {
        Mask mask = greater(a, b);  // NOLINT(misc-const-correctness): the asm writes it
#if defined(__clang__)
        __asm__("" : "+x"(mask));
#endif
        return mask;
    }
    KERNEL_INLINE static Vector min(Vector a, Vector b) { return pick(a, b, ordered(a, b)); }
    KERNEL_INLINE static Vector max(Vector a, Vector b) { return pick(b, a, ordered(a, b)); }
    KERNEL_INLINE static Vector set(T value)
    {
        return _mm256_set1_epi64x(static_cast<long long>(static_cast<std::uint64_t>(value) ^ FLIP));
    }
    KERNEL_INLINE static T first(Vector v)
    {
        return static_cast<T>(
            static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(v))) ^ FLIP);
    }
};

template <>
struct Lanes<std::int64_t> : Avx2Lanes64<std::int64_t, 0> {
    KERNEL_INLINE static Mask equal(Vector a, Vector b) { return _mm256_cmpeq_epi64(a, b); }
    KERNEL_INLINE static Vector bit_and(Vector a, Vector b) { return _mm256_and_si256(a, b); }
};

template <>
struct Lanes<std::uint64_t> : Avx2Lanes64<std::uint64_t, std::uint64_t{1} << 63U> {
    // Avx2Lanes64 has every operation; uint64 needs no equal or bit_and.
};

template <>
struct Lanes<double> : Avx2Lanes<Lanes<double>, double> {
    using Bits = std::int64_t;
    KERNEL_INLINE static Vector load(const double* from) { return _mm256_loadu_pd(from); }
    KERNEL_INLINE static void store(double* to, Vector v) { _mm256_storeu_pd(to, v); }
    KERNEL_INLINE static Vector load_masked(const double* from, __m256i mask)
    {
        return _mm256_maskload_pd(from, mask);
    }
    KERNEL_INLINE static void store_masked(double* to, __m256i mask, Vector v)
    {
        _mm256_maskstore_pd(to, mask, v);
    }
    KERNEL_INLINE static Vector min(Vector a, Vector b) { return _mm256_min_pd(a, b); }
    KERNEL_INLINE static Vector max(Vector a, Vector b) { return _mm256_max_pd(a, b); }
    KERNEL_INLINE static Mask greater(Vector a, Vector b)
    {
        return _mm256_castpd_si256(_mm256_cmp_pd(a, b, _CMP_GT_OQ));
    }
    KERNEL_INLINE static Vector set(double value) { return _mm256_set1_pd(value); }
    KERNEL_INLINE static double first(Vector v) { return _mm256_cvtsd_f64(v); }
    KERNEL_INLINE static __m256i bits(Vector v) { return _mm256_castpd_si256(v); }
};

// The kernels, written once over the operations above (merges.h includes networks.h).
#include "merges.h"

}  // namespace avx2

template <typename T, Order ORDER>
const MergeKernel<T>* avx2_kernel()
{
    return avx2_runs() ? &avx2::KERNEL<T, ORDER> : nullptr;
}

#else

template <typename T, Order ORDER>
const MergeKernel<T>* avx2_kernel()
{
    return nullptr;
}

#endif

#if !defined(MSORT_HEADER_ONLY)
// This object's kernel (kernels/unit.h).
template const MergeKernel<UnitType>* avx2_kernel<UnitType, UNIT_ORDER>();
#endif

}  // namespace merge_sort_detail

// The macros are this file's own (in a header-only build, the next file defines its own).
#undef KERNEL_TARGET
#undef KERNEL_INLINE
#undef MERGE_SORT_X86
#undef MERGE_SORT_NEON
