// The AVX2 kernels, for x86-64 processors that have AVX2 and an OS that saves the 256-bit
// registers. They are compiled into every x86-64 build with per-function target
// attributes (no -mavx2 or /arch for the build), and only taken after a run-time check.
//
// One kernel for each type of sort_numbers.h and each order, all from the same code: the
// networks below are written once over a few operations of a type's lanes (Lanes<T>:
// loads, stores, min, max, a compare) and of its order (Ops<T, ORDER>: which of min and
// max comes first, and the padding that sorts last). 32-bit types have 8 lanes, 64-bit
// ones 4; every shuffle is written on the register's 32-bit lanes, a 64-bit element
// being two of them, so one set of shuffles serves both widths.
//
// Their tricks:
// - merging is done by networks of min and max over all lanes, which take the same steps
//   whatever the data: no branch depends on how the elements compare. Where equal keys
//   cannot be told apart (integers; floating point without NaNs and without zeros of
//   both signs, which `exact` checks), such a network gives exactly the bytes of a
//   stable merge;
// - descending is the same networks with min and max swapped and the padding the lowest
//   value instead of the highest;
// - AVX2 has no 64-bit min and max: they are a compare and a blend, and a compare-exchange
//   within a vector one compare and one blend; unsigned 64-bit values are held in the
//   registers with their sign bits flipped, so that the signed compare orders them;
// - two sorted vectors are merged by a bitonic network: reverse one, take the lane-wise
//   min and max (the smaller and the larger half, each a bitonic sequence), then sort
//   each in steps of halving distance;
// - short ranges are sorted whole in registers, and merges of up to 16 vectors done in
//   registers;
// - longer merges stream 8 elements at a time (one vector of a 32-bit type, two of a
//   64-bit one) through one such network, carrying its upper half into the next step;
//   the next 8 come from the run whose next element comes first, picked with a
//   conditional move. They run from both ends at once, the front producing the first
//   elements and the back the last: two independent chains;
// - the few elements in the middle, between where the two chains stop, are merged in
//   registers, from split points found by binary search.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "merge_kernel.h"

#if defined(__x86_64__) || defined(_M_X64)
#define MERGE_SORT_AVX2 1
#include <immintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
// The chains' structs hold vectors after their indices, which MSVC pads to the vectors'
// alignment and, at /W4, says so (C4324): that padding is intended.
#pragma warning(disable : 4324)
#else
#include <cpuid.h>
#endif
#endif

namespace merge_sort_detail {

#if MERGE_SORT_AVX2

// GCC and clang compile a function for AVX2 when told so, the rest of the build staying
// baseline x86-64; MSVC compiles AVX2 intrinsics anywhere.
// AVX2_INLINE also forces the function inline: the streamed merge's steps must keep their
// vectors in registers, which a call would send through memory.
#if defined(__GNUC__) || defined(__clang__)
#define AVX2_TARGET __attribute__((target("avx2")))
#define AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline
#else
#define AVX2_TARGET
#define AVX2_INLINE __forceinline
#endif

namespace {

// Tuning, in vectors of the type: ranges up to SHORT_VECTORS vectors are sorted whole in
// registers, merges up to REGISTER_MERGE_VECTORS vectors are done in registers. The
// streamed merge moves BLOCK elements a step. A half of a merge in which one run
// supplies at most one element in SPARSE is merged by moving stretches of the other run
// whole.
constexpr Index SHORT_VECTORS = 8;
constexpr Index REGISTER_MERGE_VECTORS = 16;
constexpr Index BLOCK = 8;
constexpr Index SPARSE = 32;

// ---- The lanes of each type ------------------------------------------------------------

// A type's vector and its operations. Masked loads and stores take a mask of the
// register's 32-bit lanes (both halves of a 64-bit element set alike). NATIVE_MIN_MAX
// tells whether min and max are single instructions, or a compare and two blends.
template <typename T>
struct Lanes;

template <>
struct Lanes<std::int32_t> {
    using Vector = __m256i;
    static constexpr bool NATIVE_MIN_MAX = true;
    AVX2_TARGET static Vector load(const std::int32_t* from)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    }
    AVX2_TARGET static void store(std::int32_t* to, Vector v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
    }
    AVX2_TARGET static Vector load_masked(const std::int32_t* from, __m256i mask)
    {
        return _mm256_maskload_epi32(from, mask);
    }
    AVX2_TARGET static void store_masked(std::int32_t* to, __m256i mask, Vector v)
    {
        _mm256_maskstore_epi32(to, mask, v);
    }
    AVX2_TARGET static Vector min(Vector a, Vector b) { return _mm256_min_epi32(a, b); }
    AVX2_TARGET static Vector max(Vector a, Vector b) { return _mm256_max_epi32(a, b); }
    AVX2_TARGET static Vector greater(Vector a, Vector b) { return _mm256_cmpgt_epi32(a, b); }
    AVX2_TARGET static Vector equal(Vector a, Vector b) { return _mm256_cmpeq_epi32(a, b); }
    AVX2_TARGET static Vector set(std::int32_t value) { return _mm256_set1_epi32(value); }
    AVX2_TARGET static std::int32_t first(Vector v) { return _mm256_cvtsi256_si32(v); }
};

// Unsigned compares are signed ones with the sign bits flipped.
template <>
struct Lanes<std::uint32_t> {
    using Vector = __m256i;
    static constexpr bool NATIVE_MIN_MAX = true;
    AVX2_TARGET static Vector load(const std::uint32_t* from)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    }
    AVX2_TARGET static void store(std::uint32_t* to, Vector v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
    }
    AVX2_TARGET static Vector load_masked(const std::uint32_t* from, __m256i mask)
    {
        return _mm256_maskload_epi32(reinterpret_cast<const int*>(from), mask);
    }
    AVX2_TARGET static void store_masked(std::uint32_t* to, __m256i mask, Vector v)
    {
        _mm256_maskstore_epi32(reinterpret_cast<int*>(to), mask, v);
    }
    AVX2_TARGET static Vector min(Vector a, Vector b) { return _mm256_min_epu32(a, b); }
    AVX2_TARGET static Vector max(Vector a, Vector b) { return _mm256_max_epu32(a, b); }
    AVX2_TARGET static Vector greater(Vector a, Vector b)
    {
        const Vector sign = _mm256_set1_epi32(std::numeric_limits<std::int32_t>::min());
        return _mm256_cmpgt_epi32(_mm256_xor_si256(a, sign), _mm256_xor_si256(b, sign));
    }
    AVX2_TARGET static Vector set(std::uint32_t value)
    {
        return _mm256_set1_epi32(static_cast<std::int32_t>(value));
    }
    AVX2_TARGET static std::uint32_t first(Vector v)
    {
        return static_cast<std::uint32_t>(_mm256_cvtsi256_si32(v));
    }
};

template <>
struct Lanes<float> {
    using Vector = __m256;
    static constexpr bool NATIVE_MIN_MAX = true;
    AVX2_TARGET static Vector load(const float* from) { return _mm256_loadu_ps(from); }
    AVX2_TARGET static void store(float* to, Vector v) { _mm256_storeu_ps(to, v); }
    AVX2_TARGET static Vector load_masked(const float* from, __m256i mask)
    {
        return _mm256_maskload_ps(from, mask);
    }
    AVX2_TARGET static void store_masked(float* to, __m256i mask, Vector v)
    {
        _mm256_maskstore_ps(to, mask, v);
    }
    AVX2_TARGET static Vector min(Vector a, Vector b) { return _mm256_min_ps(a, b); }
    AVX2_TARGET static Vector max(Vector a, Vector b) { return _mm256_max_ps(a, b); }
    AVX2_TARGET static Vector greater(Vector a, Vector b)
    {
        return _mm256_cmp_ps(a, b, _CMP_GT_OQ);
    }
    AVX2_TARGET static Vector set(float value) { return _mm256_set1_ps(value); }
    AVX2_TARGET static float first(Vector v) { return _mm256_cvtss_f32(v); }
};

// 64-bit min and max: a compare, then a blend by its result.
template <>
struct Lanes<std::int64_t> {
    using Vector = __m256i;
    static constexpr bool NATIVE_MIN_MAX = false;
    AVX2_TARGET static Vector load(const std::int64_t* from)
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
    }
    AVX2_TARGET static void store(std::int64_t* to, Vector v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), v);
    }
    AVX2_TARGET static Vector load_masked(const std::int64_t* from, __m256i mask)
    {
        return _mm256_maskload_epi64(reinterpret_cast<const long long*>(from), mask);
    }
    AVX2_TARGET static void store_masked(std::int64_t* to, __m256i mask, Vector v)
    {
        _mm256_maskstore_epi64(reinterpret_cast<long long*>(to), mask, v);
    }
    AVX2_TARGET static Vector greater(Vector a, Vector b) { return _mm256_cmpgt_epi64(a, b); }
    AVX2_TARGET static Vector min(Vector a, Vector b)
    {
        return _mm256_blendv_epi8(a, b, greater(a, b));
    }
    AVX2_TARGET static Vector max(Vector a, Vector b)
    {
        return _mm256_blendv_epi8(b, a, greater(a, b));
    }
    AVX2_TARGET static Vector equal(Vector a, Vector b) { return _mm256_cmpeq_epi64(a, b); }
    AVX2_TARGET static Vector set(std::int64_t value)
    {
        return _mm256_set1_epi64x(static_cast<long long>(value));
    }
    AVX2_TARGET static std::int64_t first(Vector v)
    {
        return static_cast<std::int64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(v)));
    }
};

// Held in registers with the sign bit flipped, so that signed compares order them: the
// flip is undone by every store, and costs nothing inside the networks.
template <>
struct Lanes<std::uint64_t> {
    using Vector = __m256i;
    static constexpr bool NATIVE_MIN_MAX = false;
    static constexpr std::uint64_t SIGN = std::uint64_t{1} << 63U;
    AVX2_TARGET static Vector flip(Vector v)
    {
        return _mm256_xor_si256(v, _mm256_set1_epi64x(std::numeric_limits<long long>::min()));
    }
    AVX2_TARGET static Vector load(const std::uint64_t* from)
    {
        return flip(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
    }
    AVX2_TARGET static void store(std::uint64_t* to, Vector v)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), flip(v));
    }
    AVX2_TARGET static Vector load_masked(const std::uint64_t* from, __m256i mask)
    {
        return flip(_mm256_maskload_epi64(reinterpret_cast<const long long*>(from), mask));
    }
    AVX2_TARGET static void store_masked(std::uint64_t* to, __m256i mask, Vector v)
    {
        _mm256_maskstore_epi64(reinterpret_cast<long long*>(to), mask, flip(v));
    }
    AVX2_TARGET static Vector greater(Vector a, Vector b) { return _mm256_cmpgt_epi64(a, b); }
    AVX2_TARGET static Vector min(Vector a, Vector b)
    {
        return _mm256_blendv_epi8(a, b, greater(a, b));
    }
    AVX2_TARGET static Vector max(Vector a, Vector b)
    {
        return _mm256_blendv_epi8(b, a, greater(a, b));
    }
    AVX2_TARGET static Vector set(std::uint64_t value)
    {
        return _mm256_set1_epi64x(static_cast<long long>(value ^ SIGN));
    }
    AVX2_TARGET static std::uint64_t first(Vector v)
    {
        return static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(v))) ^ SIGN;
    }
};

template <>
struct Lanes<double> {
    using Vector = __m256d;
    static constexpr bool NATIVE_MIN_MAX = true;
    AVX2_TARGET static Vector load(const double* from) { return _mm256_loadu_pd(from); }
    AVX2_TARGET static void store(double* to, Vector v) { _mm256_storeu_pd(to, v); }
    AVX2_TARGET static Vector load_masked(const double* from, __m256i mask)
    {
        return _mm256_maskload_pd(from, mask);
    }
    AVX2_TARGET static void store_masked(double* to, __m256i mask, Vector v)
    {
        _mm256_maskstore_pd(to, mask, v);
    }
    AVX2_TARGET static Vector min(Vector a, Vector b) { return _mm256_min_pd(a, b); }
    AVX2_TARGET static Vector max(Vector a, Vector b) { return _mm256_max_pd(a, b); }
    AVX2_TARGET static Vector greater(Vector a, Vector b)
    {
        return _mm256_cmp_pd(a, b, _CMP_GT_OQ);
    }
    AVX2_TARGET static Vector set(double value) { return _mm256_set1_pd(value); }
    AVX2_TARGET static double first(Vector v) { return _mm256_cvtsd_f64(v); }
};

// ---- Shuffles and blends on 32-bit lanes, for every vector type ----------------------
//
// The floating-point forms keep floating-point vectors in the floating-point units; a
// vector of doubles is shuffled as one of floats, which costs nothing.

AVX2_TARGET inline __m256i bits(__m256i v) { return v; }
AVX2_TARGET inline __m256i bits(__m256 v) { return _mm256_castps_si256(v); }
AVX2_TARGET inline __m256i bits(__m256d v) { return _mm256_castpd_si256(v); }

// The two 128-bit halves exchanged.
AVX2_TARGET inline __m256i swap_halves(__m256i v) { return _mm256_permute2x128_si256(v, v, 0x01); }
AVX2_TARGET inline __m256 swap_halves(__m256 v) { return _mm256_permute2f128_ps(v, v, 0x01); }
AVX2_TARGET inline __m256d swap_halves(__m256d v) { return _mm256_permute2f128_pd(v, v, 0x01); }

// The same shuffle of the four 32-bit lanes within each half.
template <int PATTERN>
AVX2_TARGET inline __m256i shuffle_in_halves(__m256i v)
{
    return _mm256_shuffle_epi32(v, PATTERN);
}
template <int PATTERN>
AVX2_TARGET inline __m256 shuffle_in_halves(__m256 v)
{
    return _mm256_permute_ps(v, PATTERN);
}
template <int PATTERN>
AVX2_TARGET inline __m256d shuffle_in_halves(__m256d v)
{
    return _mm256_castps_pd(_mm256_permute_ps(_mm256_castpd_ps(v), PATTERN));
}

// Any rearrangement of the eight 32-bit lanes: lane i takes lane index[i].
AVX2_TARGET inline __m256i permute(__m256i v, __m256i index)
{
    return _mm256_permutevar8x32_epi32(v, index);
}
AVX2_TARGET inline __m256 permute(__m256 v, __m256i index)
{
    return _mm256_permutevar8x32_ps(v, index);
}
AVX2_TARGET inline __m256d permute(__m256d v, __m256i index)
{
    return _mm256_castps_pd(_mm256_permutevar8x32_ps(_mm256_castpd_ps(v), index));
}

// The 32-bit lanes selected by MASK from b, the others from a.
template <int MASK>
AVX2_TARGET inline __m256i blend(__m256i a, __m256i b)
{
    return _mm256_blend_epi32(a, b, MASK);
}
template <int MASK>
AVX2_TARGET inline __m256 blend(__m256 a, __m256 b)
{
    return _mm256_blend_ps(a, b, MASK);
}
template <int MASK>
AVX2_TARGET inline __m256d blend(__m256d a, __m256d b)
{
    return _mm256_castps_pd(_mm256_blend_ps(_mm256_castpd_ps(a), _mm256_castpd_ps(b), MASK));
}

// The lanes whose mask lane is set from b, the others from a.
AVX2_TARGET inline __m256i select(__m256i a, __m256i b, __m256i mask)
{
    return _mm256_blendv_epi8(a, b, mask);
}
AVX2_TARGET inline __m256 select(__m256 a, __m256 b, __m256i mask)
{
    return _mm256_blendv_ps(a, b, _mm256_castsi256_ps(mask));
}
AVX2_TARGET inline __m256d select(__m256d a, __m256d b, __m256i mask)
{
    return _mm256_blendv_pd(a, b, _mm256_castsi256_pd(mask));
}

// ---- A type in an order ----------------------------------------------------------------

// The value after which nothing sorts ascending: infinity for floating point (the
// values hold no NaN when a network sorts them), the largest value otherwise.
template <typename T>
constexpr T highest()
{
    if constexpr (std::numeric_limits<T>::has_infinity) {
        return std::numeric_limits<T>::infinity();
    } else {
        return std::numeric_limits<T>::max();
    }
}

template <typename T>
constexpr T lowest()
{
    if constexpr (std::numeric_limits<T>::has_infinity) {
        return -std::numeric_limits<T>::infinity();
    } else {
        return std::numeric_limits<T>::min();
    }
}

// What the networks use: the type's lanes, and which of min and max comes first.
template <typename T, Order ORDER_>
struct Ops : Lanes<T> {
    using Value = T;
    using Vector = typename Lanes<T>::Vector;
    static constexpr Order ORDER = ORDER_;
    static constexpr bool ASCENDING = ORDER == Order::ascending;
    static constexpr Index LANES = 32 / sizeof(T);
    // 32-bit lanes of the register an element takes: 1 or 2.
    static constexpr int WIDTH = sizeof(T) / 4;
    // Vectors of a step of the streamed merge.
    static constexpr int STEP = BLOCK / LANES;
    // Pads the lanes past the end of a run: it sorts after every element, and ties with
    // a real element of that value cannot be told apart.
    static constexpr T PAD = ASCENDING ? highest<T>() : lowest<T>();

    // Lane by lane, the one of a and b that comes first in the order, and the one after.
    AVX2_TARGET static Vector first_of(Vector a, Vector b)
    {
        return ASCENDING ? Lanes<T>::min(a, b) : Lanes<T>::max(a, b);
    }
    AVX2_TARGET static Vector last_of(Vector a, Vector b)
    {
        return ASCENDING ? Lanes<T>::max(a, b) : Lanes<T>::min(a, b);
    }
    // Set in the lanes where a comes strictly after b.
    AVX2_TARGET static __m256i after(Vector a, Vector b)
    {
        return bits(ASCENDING ? Lanes<T>::greater(a, b) : Lanes<T>::greater(b, a));
    }
    static bool before(T a, T b) { return merge_sort_detail::before<ORDER>(a, b); }
};

// ---- Loads, stores and networks over the lanes ------------------------------------------

// The 32-bit lanes of elements 0 .. count - 1 set (all bits), the rest clear; any count
// is allowed.
template <typename O>
AVX2_TARGET inline __m256i first_lanes(Index count)
{
    const __m256i lane_numbers = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const Index at_least_none = count < 0 ? 0 : count;
    const Index clamped = at_least_none > O::LANES ? O::LANES : at_least_none;
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(clamped * O::WIDTH)),
                              lane_numbers);
}

// Loads the first `count` elements (0 to LANES) at `from`, reading no others; the lanes
// past them hold PAD, which sorts after every element.
template <typename O>
AVX2_TARGET inline typename O::Vector load_partial(const typename O::Value* from, Index count)
{
    const __m256i mask = first_lanes<O>(count);
    return select(O::set(O::PAD), O::load_masked(from, mask), mask);
}

// Stores the first `count` lanes (0 to LANES) to `to`, writing no other element.
template <typename O>
AVX2_TARGET inline void store_partial(typename O::Value* to, typename O::Vector v, Index count)
{
    O::store_masked(to, first_lanes<O>(count), v);
}

// The elements in the opposite order: 32-bit lanes 7 .. 0, or for 64-bit elements the
// pairs of lanes in the opposite order, each pair kept as it is.
template <typename O>
AVX2_TARGET inline typename O::Vector reverse(typename O::Vector v)
{
    if constexpr (O::WIDTH == 1) {
        return permute(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    } else {
        return permute(v, _mm256_setr_epi32(6, 7, 4, 5, 2, 3, 0, 1));
    }
}

// The last element of a vector.
template <typename O>
AVX2_TARGET inline typename O::Value last(typename O::Vector v)
{
    return O::first(reverse<O>(v));
}

// One compare-exchange step between each lane and its partner in `partner`: the 32-bit
// lanes selected by UPPER_LANES keep the one that comes later, the others the one that
// comes first.
template <typename O, int UPPER_LANES>
AVX2_TARGET inline typename O::Vector exchange(typename O::Vector v, typename O::Vector partner)
{
    if constexpr (O::NATIVE_MIN_MAX) {
        return blend<UPPER_LANES>(O::first_of(v, partner), O::last_of(v, partner));
    } else {
        // Without min and max instructions, one compare and one blend: a lower lane takes
        // its partner where the partner comes first, an upper lane where it does not (on a
        // tie both are the same bytes).
        const __m256i upper = _mm256_setr_epi32(
            -(UPPER_LANES & 1), -((UPPER_LANES >> 1) & 1), -((UPPER_LANES >> 2) & 1),
            -((UPPER_LANES >> 3) & 1), -((UPPER_LANES >> 4) & 1), -((UPPER_LANES >> 5) & 1),
            -((UPPER_LANES >> 6) & 1), -((UPPER_LANES >> 7) & 1));
        return select(v, partner, _mm256_xor_si256(O::after(v, partner), upper));
    }
}

// The upper 32-bit lanes of each pair of lanes DISTANCE apart (1, 2 or 4): as a blend
// mask, the lanes that keep the later element of a compare-exchange at that distance.
constexpr int upper_lanes(int distance)
{
    if (distance == 4) {
        return 0xF0;
    }
    return distance == 2 ? 0xCC : 0xAA;
}

// Compare-exchange of each element with the one DISTANCE elements away, within blocks of
// twice that: the partner of 32-bit lanes 4 apart is the other half; 2 apart, 1 apart a
// shuffle within the halves.
template <typename O, int DISTANCE>
AVX2_TARGET inline typename O::Vector exchange_at(typename O::Vector v)
{
    constexpr int LANE_DISTANCE = DISTANCE * O::WIDTH;
    if constexpr (LANE_DISTANCE == 4) {
        return exchange<O, upper_lanes(4)>(v, swap_halves(v));
    } else if constexpr (LANE_DISTANCE == 2) {
        return exchange<O, upper_lanes(2)>(v, shuffle_in_halves<_MM_SHUFFLE(1, 0, 3, 2)>(v));
    } else {
        return exchange<O, upper_lanes(1)>(v, shuffle_in_halves<_MM_SHUFFLE(2, 3, 0, 1)>(v));
    }
}

// The elements of each group of GROUP (2, 4 or 8) in the opposite order.
template <typename O, int GROUP>
AVX2_TARGET inline typename O::Vector mirror(typename O::Vector v)
{
    constexpr int LANE_GROUP = GROUP * O::WIDTH;
    if constexpr (LANE_GROUP == 8) {
        return reverse<O>(v);
    } else if constexpr (LANE_GROUP == 4 && O::WIDTH == 1) {
        return shuffle_in_halves<_MM_SHUFFLE(0, 1, 2, 3)>(v);
    } else if constexpr (LANE_GROUP == 4) {
        return shuffle_in_halves<_MM_SHUFFLE(1, 0, 3, 2)>(v);
    } else {
        return shuffle_in_halves<_MM_SHUFFLE(2, 3, 0, 1)>(v);
    }
}

// Sorts a bitonic vector (rising then falling, or the other way), or each bitonic block
// of 2 * DISTANCE elements: compare-exchange at distance DISTANCE, then halving.
template <typename O, int DISTANCE = O::LANES / 2>
AVX2_TARGET inline typename O::Vector sort_bitonic(typename O::Vector v)
{
    v = exchange_at<O, DISTANCE>(v);
    if constexpr (DISTANCE > 1) {
        v = sort_bitonic<O, DISTANCE / 2>(v);
    }
    return v;
}

// Sorts each group of GROUP elements of one vector (the whole vector by default): its
// halves first, then the two merged by comparing each element with its mirror image,
// which leaves both halves bitonic, then those sorted.
template <typename O, int GROUP = O::LANES>
AVX2_TARGET inline typename O::Vector sort_vector(typename O::Vector v)
{
    if constexpr (GROUP > 2) {
        v = sort_vector<O, GROUP / 2>(v);
    }
    v = exchange<O, upper_lanes(GROUP / 2 * O::WIDTH)>(v, mirror<O, GROUP>(v));
    if constexpr (GROUP > 2) {
        v = sort_bitonic<O, GROUP / 4>(v);
    }
    return v;
}

// Sequences of VECTORS vectors (1, 2, 4 or 8), in order across the vectors, are passed
// as a pointer to their first vector.

// Sorts a bitonic sequence: compare-exchange between vectors at distance VECTORS / 2,
// then half that, down to 1, then each vector on its own.
template <typename O, int VECTORS>
AVX2_INLINE void sort_bitonic_sequence(typename O::Vector* x)
{
    for (int distance = VECTORS / 2; distance > 0; distance /= 2) {
        for (int i = 0; i < VECTORS; ++i) {
            if ((i & distance) == 0) {
                const typename O::Vector low = O::first_of(x[i], x[i + distance]);
                x[i + distance] = O::last_of(x[i], x[i + distance]);
                x[i] = low;
            }
        }
    }
    for (int i = 0; i < VECTORS; ++i) {
        x[i] = sort_bitonic<O>(x[i]);
    }
}

// Merges two sorted sequences: afterwards `low` holds the first half of their elements
// and `high` the later half, each in order (for one vector each: the first 8 of the 16
// and the last 8, for 32-bit types). Against the second sequence reversed, the lane-wise
// first_of holds the first half and last_of the later half, each bitonic.
template <typename O, int VECTORS>
AVX2_INLINE void merge_sequences(typename O::Vector* low, typename O::Vector* high)
{
    for (int i = 0; i < VECTORS / 2; ++i) {
        std::swap(high[i], high[VECTORS - 1 - i]);
    }
    for (int i = 0; i < VECTORS; ++i) {
        high[i] = reverse<O>(high[i]);
    }
    for (int i = 0; i < VECTORS; ++i) {
        const typename O::Vector smaller = O::first_of(low[i], high[i]);
        high[i] = O::last_of(low[i], high[i]);
        low[i] = smaller;
    }
    sort_bitonic_sequence<O, VECTORS>(low);
    sort_bitonic_sequence<O, VECTORS>(high);
}

// Loads a run of `count` elements (at most VECTORS * LANES) at `from` into a sequence,
// reading no other element; the lanes past its end hold PAD.
template <typename O, int VECTORS>
AVX2_TARGET inline void load_run(typename O::Vector* x, const typename O::Value* from, Index count)
{
    for (int i = 0; i < VECTORS; ++i) {
        const Index offset = i * O::LANES;
        if (count >= offset + O::LANES) {
            x[i] = O::load(from + offset);
        } else if (count > offset) {
            x[i] = load_partial<O>(from + offset, count - offset);
        } else {
            x[i] = O::set(O::PAD);
        }
    }
}

// Stores the first `count` lanes of a sequence, writing no other element.
template <typename O, int VECTORS>
AVX2_TARGET inline void store_run(typename O::Value* to, const typename O::Vector* x, Index count)
{
    for (int i = 0; i < VECTORS; ++i) {
        const Index offset = i * O::LANES;
        if (count >= offset + O::LANES) {
            O::store(to + offset, x[i]);
        } else if (count > offset) {
            store_partial<O>(to + offset, x[i], count - offset);
        }
    }
}

// A block of the streamed merge, whole: O::STEP vectors.
template <typename O>
AVX2_TARGET inline void load_block(typename O::Vector* x, const typename O::Value* from)
{
    for (int i = 0; i < O::STEP; ++i) {
        x[i] = O::load(from + (i * O::LANES));
    }
}

template <typename O>
AVX2_TARGET inline void store_block(typename O::Value* to, const typename O::Vector* x)
{
    for (int i = 0; i < O::STEP; ++i) {
        O::store(to + (i * O::LANES), x[i]);
    }
}

// ---- Short ranges --------------------------------------------------------------------

// Sorts up to VECTORS * LANES elements in registers: each vector on its own, then merges
// of ever longer sequences. The result goes to `out`.
template <typename O, int VECTORS>
AVX2_TARGET inline void sort_in_registers(const typename O::Value* values, typename O::Value* out,
                                          Index count)
{
    typename O::Vector x[static_cast<std::size_t>(VECTORS)];
    load_run<O, VECTORS>(x, values, count);
    for (int i = 0; i < VECTORS; ++i) {
        x[i] = sort_vector<O>(x[i]);
    }
    if constexpr (VECTORS >= 2) {
        for (int i = 0; i < VECTORS; i += 2) {
            merge_sequences<O, 1>(x + i, x + i + 1);
        }
    }
    if constexpr (VECTORS >= 4) {
        for (int i = 0; i < VECTORS; i += 4) {
            merge_sequences<O, 2>(x + i, x + i + 2);
        }
    }
    if constexpr (VECTORS >= 8) {
        merge_sequences<O, 4>(x, x + 4);
    }
    store_run<O, VECTORS>(out, x, count);
}

template <typename O>
AVX2_TARGET void sort_short(typename O::Value* values, typename O::Value* scratch, Index count,
                            typename O::Value* out)
{
    constexpr Index LANES = O::LANES;
    // Ranges already in order are common in ordered input and cost only a look and a
    // copy. The look compares each element with the next, a vector at a time; the lanes
    // past the end are PAD in both and compare as in order.
    __m256i out_of_order = _mm256_setzero_si256();
    Index i = 0;
    for (; i + LANES < count; i += LANES) {
        out_of_order =
            _mm256_or_si256(out_of_order, O::after(O::load(values + i), O::load(values + i + 1)));
    }
    out_of_order =
        _mm256_or_si256(out_of_order, O::after(load_partial<O>(values + i, count - 1 - i),
                                               load_partial<O>(values + i + 1, count - 1 - i)));
    if (_mm256_testz_si256(out_of_order, out_of_order) != 0) {
        if (out == scratch) {
            copy_values(scratch, values, count);
        }
        return;
    }
    if (count <= 2 * LANES) {
        sort_in_registers<O, 2>(values, out, count);
    } else if (count <= 4 * LANES) {
        sort_in_registers<O, 4>(values, out, count);
    } else {
        sort_in_registers<O, 8>(values, out, count);
    }
}

// ---- Merges ----------------------------------------------------------------------------

// Merges runs of up to VECTORS * LANES elements each in registers: each run loaded with
// PAD after its end, then one network. The PAD lanes sort to the end, past the elements
// that are stored. The result goes to `out`.
template <typename O, int VECTORS>
AVX2_TARGET inline void merge_in_registers(const typename O::Value* left, Index left_count,
                                           const typename O::Value* right, Index right_count,
                                           typename O::Value* out)
{
    typename O::Vector x[static_cast<std::size_t>(2 * VECTORS)];
    load_run<O, VECTORS>(x, left, left_count);
    load_run<O, VECTORS>(x + VECTORS, right, right_count);
    merge_sequences<O, VECTORS>(x, x + VECTORS);
    const Index count = left_count + right_count;
    store_run<O, 2 * VECTORS>(out, x, count);
}

// Merges two runs in registers, with as few vectors as the longer run needs, when it
// holds at most REGISTER_MERGE_VECTORS / 2 vectors; returns false, doing nothing, when
// it is longer.
template <typename O>
AVX2_TARGET bool merge_small(const typename O::Value* left, Index left_count,
                             const typename O::Value* right, Index right_count,
                             typename O::Value* out)
{
    constexpr Index LANES = O::LANES;
    const Index longer = left_count > right_count ? left_count : right_count;
    if (longer <= LANES) {
        merge_in_registers<O, 1>(left, left_count, right, right_count, out);
    } else if (longer <= 2 * LANES) {
        merge_in_registers<O, 2>(left, left_count, right, right_count, out);
    } else if (longer <= 4 * LANES) {
        merge_in_registers<O, 4>(left, left_count, right, right_count, out);
    } else if (longer <= REGISTER_MERGE_VECTORS / 2 * LANES) {
        merge_in_registers<O, 8>(left, left_count, right, right_count, out);
    } else {
        return false;
    }
    return true;
}

// How many of the first k elements of the merge come from the left run
// left[0 .. left_count), the right run being right[0 .. right_count): the merge's split
// point, found by binary search. On ties the left run's come first.
template <typename O>
Index split_point(const typename O::Value* left, Index left_count, const typename O::Value* right,
                  Index right_count, Index k)
{
    // A binary search whose steps are arithmetic on each comparison's 0 or 1, not
    // branches on it, which random input would mispredict half the time.
    Index low = k > right_count ? k - right_count : 0;
    const Index high = k < left_count ? k : left_count;
    Index length = high - low;
    while (length > 0) {
        const Index half = length / 2;
        const Index i = low + half;
        const auto later = static_cast<Index>(!O::before(right[k - i - 1], left[i]));
        low += later * (half + 1);
        length = half + later * (length - 2 * half - 1);
    }
    return low;
}

// The streamed merge, for halves longer than REGISTER_MERGE_VECTORS / 2 vectors each (it
// needs at least BLOCK).
//
// The front chain keeps the last BLOCK elements it has loaded but not stored in
// registers: each step loads the next BLOCK of one run, merges them with the kept ones,
// stores the first half and keeps the later one. Taking the next BLOCK from the run
// whose next element comes first makes every stored element come no later than every
// element not yet stored, so the stored ones are exactly the first of the merge, in
// order. The back chain is the mirror image: it keeps the first BLOCK, and takes from
// the run whose next element, going down, comes later.
template <typename O>
struct Front {
    Index left;  // the next unloaded element of each run
    Index right;
    Index out;  // the next place to store
    typename O::Vector kept[O::STEP];
};

template <typename O>
struct Back {
    Index left;  // one past the last unloaded element of each run
    Index right;
    Index out;  // one past the last free place
    typename O::Vector kept[O::STEP];
};

// One step of the front chain. With SKIP_ORDERED, when the next BLOCK of the chosen run
// all come before the other run's next element and before everything kept, they are the
// next BLOCK of the merge as they stand: stored with no network. Long stretches of equal
// values take that way often; on random input the look costs more than it saves.
template <typename O, bool SKIP_ORDERED>
AVX2_TARGET inline void front_step(const typename O::Value* values, typename O::Value* scratch,
                                   Front<O>& front)
{
    using T = typename O::Value;
    const T left_head = values[front.left];
    const T right_head = values[front.right];
    // The choice is made by arithmetic on the comparison's 0 or 1: compilers turn a
    // conditional expression here into a branch, mispredicted half the time on random
    // input.
    const auto take_left = static_cast<Index>(!O::before(right_head, left_head));
    const Index from = front.right + take_left * (front.left - front.right);
    const T other_head = take_left != 0 ? right_head : left_head;
    front.left += take_left * BLOCK;
    front.right += (1 - take_left) * BLOCK;
    typename O::Vector low[O::STEP];
    load_block<O>(low, values + from);
    const T block_last = values[from + BLOCK - 1];
    if (!SKIP_ORDERED || O::before(other_head, block_last) ||
        O::before(O::first(front.kept[0]), block_last)) {
        merge_sequences<O, O::STEP>(low, front.kept);
    }
    store_block<O>(scratch + front.out, low);
    front.out += BLOCK;
}

// One step of the back chain, the mirror image of front_step.
template <typename O, bool SKIP_ORDERED>
AVX2_TARGET inline void back_step(const typename O::Value* values, typename O::Value* scratch,
                                  Back<O>& back)
{
    using T = typename O::Value;
    const T left_tail = values[back.left - 1];
    const T right_tail = values[back.right - 1];
    const auto take_left = static_cast<Index>(O::before(right_tail, left_tail));
    const Index from = back.right + take_left * (back.left - back.right) - BLOCK;
    const T other_tail = take_left != 0 ? right_tail : left_tail;
    back.left -= take_left * BLOCK;
    back.right -= (1 - take_left) * BLOCK;
    back.out -= BLOCK;
    typename O::Vector high[O::STEP];
    load_block<O>(high, values + from);
    const T block_first = values[from];
    if (!SKIP_ORDERED || O::before(block_first, other_tail) ||
        O::before(block_first, last<O>(back.kept[O::STEP - 1]))) {
        merge_sequences<O, O::STEP>(back.kept, high);
    }
    store_block<O>(scratch + back.out, high);
}

// How many steps each chain can surely take: each step moves one of its runs on by
// BLOCK, so as many as the shorter rest of its runs holds blocks, and no more than fit
// before the middle of the output.
template <typename O>
inline Index front_steps(const Front<O>& front, Index left_count, Index count, Index half)
{
    const Index left_rest = left_count - front.left;
    const Index right_rest = count - front.right;
    const Index room = half - front.out;
    const Index least = left_rest < right_rest ? left_rest : right_rest;
    return (least < room ? least : room) / BLOCK;
}

template <typename O>
inline Index back_steps(const Back<O>& back, Index left_count, Index count, Index half)
{
    const Index left_rest = back.left;
    const Index right_rest = back.right - left_count;
    const Index room = back.out - (count - half);
    const Index least = left_rest < right_rest ? left_rest : right_rest;
    return (least < room ? least : room) / BLOCK;
}

template <typename O, bool SKIP_ORDERED>
AVX2_TARGET void merge_streamed(const typename O::Value* values, typename O::Value* scratch,
                                Index left_count, Index count)
{
    using T = typename O::Value;
    const Index half = count / 2;

    // The first BLOCK of the merge are among the first BLOCK of each run; the last BLOCK
    // among the last BLOCK of each.
    typename O::Vector first[O::STEP];
    load_block<O>(first, values);
    Front<O> front{BLOCK, left_count + BLOCK, BLOCK, {}};
    load_block<O>(front.kept, values + left_count);
    merge_sequences<O, O::STEP>(first, front.kept);
    store_block<O>(scratch, first);
    typename O::Vector last_block[O::STEP];
    load_block<O>(last_block, values + count - BLOCK);
    Back<O> back{left_count - BLOCK, count - BLOCK, count - BLOCK, {}};
    load_block<O>(back.kept, values + left_count - BLOCK);
    merge_sequences<O, O::STEP>(back.kept, last_block);
    store_block<O>(scratch + back.out, last_block);

    // Both chains in step while both can go, then each alone; the counts of sure steps
    // are taken afresh after each stretch.
    for (;;) {
        const Index f = front_steps(front, left_count, count, half);
        const Index b = back_steps(back, left_count, count, half);
        const Index both = f < b ? f : b;
        if (both == 0) {
            break;
        }
        for (Index k = 0; k < both; ++k) {
            front_step<O, SKIP_ORDERED>(values, scratch, front);
            back_step<O, SKIP_ORDERED>(values, scratch, back);
        }
    }
    for (Index f = front_steps(front, left_count, count, half); f > 0;
         f = front_steps(front, left_count, count, half)) {
        for (; f > 0; --f) {
            front_step<O, SKIP_ORDERED>(values, scratch, front);
        }
    }
    for (Index b = back_steps(back, left_count, count, half); b > 0;
         b = back_steps(back, left_count, count, half)) {
        for (; b > 0; --b) {
            back_step<O, SKIP_ORDERED>(values, scratch, back);
        }
    }

    // scratch[0 .. front.out) and scratch[back.out .. count) are done; the elements
    // between come from the runs between the two chains' split points.
    const T* right = values + left_count;
    const Index right_count = count - left_count;
    const Index first_left = split_point<O>(values, left_count, right, right_count, front.out);
    const Index last_left = split_point<O>(values, left_count, right, right_count, back.out);
    const T* const middle_left = values + first_left;
    const Index middle_left_count = last_left - first_left;
    const T* const middle_right = right + (front.out - first_left);
    const Index middle_right_count = (back.out - last_left) - (front.out - first_left);
    T* const out = scratch + front.out;
    // A chain stops within BLOCK of the middle of the output unless one of its runs runs
    // out first, so the middle is nearly always under 2 * BLOCK elements; one by one it is
    // merged only if the stopping points ever left more than fits the registers.
    if (!merge_small<O>(middle_left, middle_left_count, middle_right, middle_right_count, out)) {
        merge_one_by_one<O::ORDER>(middle_left, middle_left_count, middle_right, middle_right_count,
                                   out);
    }
}

// The first element of the sorted first .. end for which `before` is false. The search
// runs out from `first` in doubling steps, then halves what is left without a branch on
// the comparisons: the strays of nearly sorted input lie close together.
template <typename T, typename Before>
const T* gallop(const T* first, const T* end, Before before)
{
    const Index count = end - first;
    Index bound = 1;
    while (bound <= count && before(first[bound - 1])) {
        bound *= 2;
    }
    const T* base = first + bound / 2;
    Index length = (bound < count ? bound : count + 1) - 1 - bound / 2;
    while (length > 1) {
        const Index half = length / 2;
        base += before(base[half - 1]) ? half : 0;
        length -= half;
    }
    return base + (length == 1 && before(*base) ? 1 : 0);
}

// Merges a long run with a few elements of another: each of the few is placed by binary
// search, and the stretches of the long run between them are moved whole. On ties the
// left run's elements come first.
template <typename O>
void merge_sparse(const typename O::Value* left, Index left_count, const typename O::Value* right,
                  Index right_count, typename O::Value* out)
{
    using T = typename O::Value;
    const auto move = [&out](const T* from, Index count) {
        copy_values(out, from, count);
        out += count;
    };
    if (right_count <= left_count) {
        const T* next = left;
        const T* const end = left + left_count;
        for (Index j = 0; j < right_count; ++j) {
            const T* const place =
                gallop(next, end, [&](T element) { return !O::before(right[j], element); });
            move(next, place - next);
            *out++ = right[j];
            next = place;
        }
        move(next, end - next);
    } else {
        const T* next = right;
        const T* const end = right + right_count;
        for (Index i = 0; i < left_count; ++i) {
            const T* const place =
                gallop(next, end, [&](T element) { return O::before(element, left[i]); });
            move(next, place - next);
            *out++ = left[i];
            next = place;
        }
        move(next, end - next);
    }
}

// Whether one run supplies few enough of `count` elements for merge_sparse to pay.
inline bool sparse(Index left_count, Index right_count)
{
    const Index fewer = left_count < right_count ? left_count : right_count;
    return fewer * SPARSE <= left_count + right_count;
}

template <typename O>
AVX2_TARGET void merge_halves(const typename O::Value* values, typename O::Value* scratch,
                              Index left_count, Index count)
{
    using T = typename O::Value;
    const Index right_count = count - left_count;
    // Halves of up to REGISTER_MERGE_VECTORS vectors fit the registers.
    if (merge_small<O>(values, left_count, values + left_count, right_count, scratch)) {
        return;
    }
    // Where the first half of the output ends in each run. In nearly sorted input most of
    // each half comes from one run, the strays of the other run being few.
    const T* right = values + left_count;
    const Index half = count / 2;
    const Index front_left = split_point<O>(values, left_count, right, right_count, half);
    const Index front_right = half - front_left;
    if (sparse(front_left, front_right) &&
        sparse(left_count - front_left, right_count - front_right)) {
        merge_sparse<O>(values, front_left, right, front_right, scratch);
        merge_sparse<O>(values + front_left, left_count - front_left, right + front_right,
                        right_count - front_right, scratch + half);
    } else if (values[left_count / 2] == values[left_count / 2 + BLOCK - 1]) {
        // BLOCK equal elements in a row: a sign of few distinct values, whose long
        // stretches are worth looking for.
        merge_streamed<O, true>(values, scratch, left_count, count);
    } else {
        merge_streamed<O, false>(values, scratch, left_count, count);
    }
}

// ---- Floating point: when the networks are exact --------------------------------------

// Whether values[0 .. count) hold no NaN and not zeros of both signs, looked at as
// integers of the same width: a NaN's magnitude bits exceed infinity's, +0 is all bits
// clear and -0 the sign bit alone.
template <typename Float>
AVX2_TARGET bool exact(const Float* values, Index count)
{
    using Bits = std::conditional_t<sizeof(Float) == 4, std::int32_t, std::int64_t>;
    using L = Lanes<Bits>;
    constexpr Index LANES = 32 / sizeof(Float);
    constexpr Bits SIGN = std::numeric_limits<Bits>::min();
    constexpr auto INFINITY_BITS =
        static_cast<Bits>(sizeof(Float) == 4 ? 0x7F800000LL : 0x7FF0000000000000LL);
    const __m256i magnitude = L::set(std::numeric_limits<Bits>::max());
    const __m256i infinity = L::set(INFINITY_BITS);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i negative_zero = L::set(SIGN);
    __m256i nan = zero;
    __m256i positive_zeros = zero;
    __m256i negative_zeros = zero;
    Index i = 0;
    for (; i + LANES <= count; i += LANES) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
        nan = _mm256_or_si256(nan, L::greater(_mm256_and_si256(v, magnitude), infinity));
        positive_zeros = _mm256_or_si256(positive_zeros, L::equal(v, zero));
        negative_zeros = _mm256_or_si256(negative_zeros, L::equal(v, negative_zero));
    }
    bool any_nan = _mm256_testz_si256(nan, nan) == 0;
    bool any_positive_zero = _mm256_testz_si256(positive_zeros, positive_zeros) == 0;
    bool any_negative_zero = _mm256_testz_si256(negative_zeros, negative_zeros) == 0;
    for (; i < count; ++i) {
        Bits v = 0;
        std::memcpy(&v, values + i, sizeof v);
        any_nan |= (v & std::numeric_limits<Bits>::max()) > INFINITY_BITS;
        any_positive_zero |= v == 0;
        any_negative_zero |= v == SIGN;
    }
    return !any_nan && !(any_positive_zero && any_negative_zero);
}

#if !defined(_MSC_VER) || defined(__clang__)
// XCR0, the register that says which register state the OS saves. Only called once the
// processor reports OSXSAVE, so xgetbv is there. Inline assembly rather than _xgetbv,
// which GCC before 9 does not have.
std::uint64_t read_xcr0()
{
    std::uint32_t low = 0;   // NOLINT(misc-const-correctness): written by the asm
    std::uint32_t high = 0;  // NOLINT(misc-const-correctness): written by the asm
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (static_cast<std::uint64_t>(high) << 32U) | low;
}
#endif

// AVX2 needs both the processor's support and the OS's: the OS must save the upper
// halves of the vector registers on a context switch (XCR0 bits 1 and 2, read with
// xgetbv once the processor reports OSXSAVE).
bool avx2_supported()
{
    constexpr unsigned OSXSAVE = 1U << 27U;  // CPUID.1:ECX
    constexpr unsigned AVX = 1U << 28U;      // CPUID.1:ECX
    constexpr unsigned AVX2 = 1U << 5U;      // CPUID.(7,0):EBX
    constexpr unsigned XMM_YMM_STATE = 0x6U;
#if defined(_MSC_VER) && !defined(__clang__)
    int registers[4] = {};
    __cpuid(registers, 0);
    if (registers[0] < 7) {
        return false;
    }
    __cpuidex(registers, 1, 0);
    const auto ecx = static_cast<unsigned>(registers[2]);
    if ((ecx & OSXSAVE) == 0 || (ecx & AVX) == 0) {
        return false;
    }
    if ((_xgetbv(0) & XMM_YMM_STATE) != XMM_YMM_STATE) {
        return false;
    }
    __cpuidex(registers, 7, 0);
    return (static_cast<unsigned>(registers[1]) & AVX2) != 0;
#else
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    if (__get_cpuid_count(1, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    if ((ecx & OSXSAVE) == 0 || (ecx & AVX) == 0) {
        return false;
    }
    if ((read_xcr0() & XMM_YMM_STATE) != XMM_YMM_STATE) {
        return false;
    }
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    return (ebx & AVX2) != 0;
#endif
}

// The check of floating-point values; integers need none.
template <typename T>
using ExactCheck = bool (*)(const T*, Index);
template <typename T>
constexpr ExactCheck<T> exact_check()
{
    if constexpr (std::is_floating_point_v<T>) {
        return exact<T>;
    } else {
        return nullptr;
    }
}

template <typename T, Order ORDER>
constexpr MergeKernel<T> AVX2_KERNEL{"avx2", SHORT_VECTORS* Ops<T, ORDER>::LANES,
                                     sort_short<Ops<T, ORDER>>, merge_halves<Ops<T, ORDER>>,
                                     exact_check<T>()};

}  // namespace

template <typename T>
const MergeKernel<T>* avx2_kernel(Order order)
{
    static const bool supported = avx2_supported();
    if (!supported) {
        return nullptr;
    }
    return order == Order::ascending ? &AVX2_KERNEL<T, Order::ascending>
                                     : &AVX2_KERNEL<T, Order::descending>;
}

#else

template <typename T>
const MergeKernel<T>* avx2_kernel(Order /*order*/)
{
    return nullptr;
}

#endif

template const MergeKernel<std::int32_t>* avx2_kernel<std::int32_t>(Order);
template const MergeKernel<std::uint32_t>* avx2_kernel<std::uint32_t>(Order);
template const MergeKernel<float>* avx2_kernel<float>(Order);
template const MergeKernel<std::int64_t>* avx2_kernel<std::int64_t>(Order);
template const MergeKernel<std::uint64_t>* avx2_kernel<std::uint64_t>(Order);
template const MergeKernel<double>* avx2_kernel<double>(Order);

}  // namespace merge_sort_detail
