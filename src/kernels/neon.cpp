// The NEON kernels, for AArch64, where Advanced SIMD is part of every processor; off
// AArch64, its kernels are null.
//
// This file holds NEON's operations on each type's lanes; the kernels themselves are
// kernels/networks.h and kernels/merges.h's, built from them. A register holds four 32-bit elements
// or two 64-bit ones; the shuffles are written once, on its 32-bit and 64-bit lanes, whatever the
// type. Its particulars:
// - NEON has no 64-bit integer min and max: they are a compare and a bitwise select;
// - partial loads and stores go through a small buffer, so that nothing outside the run
//   is read or written.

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

#if MERGE_SORT_NEON

#include <arm_neon.h>

// Every AArch64 processor has NEON: no target attribute is needed, only the inlining.
#if defined(_MSC_VER) && !defined(__clang__)
#define KERNEL_TARGET
#define KERNEL_INLINE __forceinline
#else
#define KERNEL_TARGET
#define KERNEL_INLINE __attribute__((always_inline)) inline
#endif

namespace merge_sort_detail {

// Named, not anonymous: the objects of every type and order define the same inline
// functions, of which the linker keeps one, and each leaves the other types' unused.
namespace neon {

// Tuning, chosen from instruction counts and latencies, not yet from timings on ARM
// hardware (qemu's are meaningless):
// - the register merges of up to 8 registers a run (kernels/merges.h) take 16 of the 32
//   NEON has.
// - step_vectors: two registers a side of a step of the streamed merge, which gives each
//   chain a short dependency chain per element with few enough instructions that both
//   chains fit the vector units.
// - one_by_one: the steps within a register are done two registers at a time (two
//   permutes, a min and a max), never one register at a time.
template <typename T>
constexpr int step_vectors()
{
    return 2;
}
template <typename T>
constexpr bool one_by_one()
{
    return false;
}
template <typename T>
constexpr Index short_rows()
{
    return 8;
}
// - bucket_min, parallel_bucket_min: never, until the bucket pass (bucket_pass.h,
//   parallel_buckets.h) is timed on ARM hardware.
template <typename T>
constexpr Index bucket_min()
{
    return 0;
}
template <typename T>
constexpr Index parallel_bucket_min()
{
    return 0;
}

// ---- Shuffles on every register type -------------------------------------------------

template <typename T>
struct RegisterOf;
template <>
struct RegisterOf<std::int32_t> {
    using type = int32x4_t;
};
template <>
struct RegisterOf<std::uint32_t> {
    using type = uint32x4_t;
};
template <>
struct RegisterOf<float> {
    using type = float32x4_t;
};
template <>
struct RegisterOf<std::int64_t> {
    using type = int64x2_t;
};
template <>
struct RegisterOf<std::uint64_t> {
    using type = uint64x2_t;
};
template <>
struct RegisterOf<double> {
    using type = float64x2_t;
};

// A register as four 32-bit lanes, and back: a reinterpretation, which costs nothing.
KERNEL_INLINE uint32x4_t u32(int32x4_t v) { return vreinterpretq_u32_s32(v); }
KERNEL_INLINE uint32x4_t u32(uint32x4_t v) { return v; }
KERNEL_INLINE uint32x4_t u32(float32x4_t v) { return vreinterpretq_u32_f32(v); }
KERNEL_INLINE uint32x4_t u32(int64x2_t v) { return vreinterpretq_u32_s64(v); }
KERNEL_INLINE uint32x4_t u32(uint64x2_t v) { return vreinterpretq_u32_u64(v); }
KERNEL_INLINE uint32x4_t u32(float64x2_t v) { return vreinterpretq_u32_f64(v); }

template <typename T>
KERNEL_INLINE typename RegisterOf<T>::type from_u32(uint32x4_t v)
{
    if constexpr (std::is_same_v<T, std::int32_t>) {
        return vreinterpretq_s32_u32(v);
    } else if constexpr (std::is_same_v<T, std::uint32_t>) {
        return v;
    } else if constexpr (std::is_same_v<T, float>) {
        return vreinterpretq_f32_u32(v);
    } else if constexpr (std::is_same_v<T, std::int64_t>) {
        return vreinterpretq_s64_u32(v);
    } else if constexpr (std::is_same_v<T, std::uint64_t>) {
        return vreinterpretq_u64_u32(v);
    } else {
        return vreinterpretq_f64_u32(v);
    }
}

// The first (zip1) or second (zip2) 64-bit halves of a and b, side by side.
KERNEL_INLINE uint32x4_t zip1_64(uint32x4_t a, uint32x4_t b)
{
    return vreinterpretq_u32_u64(vzip1q_u64(vreinterpretq_u64_u32(a), vreinterpretq_u64_u32(b)));
}
KERNEL_INLINE uint32x4_t zip2_64(uint32x4_t a, uint32x4_t b)
{
    return vreinterpretq_u32_u64(vzip2q_u64(vreinterpretq_u64_u32(a), vreinterpretq_u64_u32(b)));
}

// What every type's lanes share; Self, the type's own Lanes, adds the operations that
// depend on the type (loads, stores, min, max, compares).
template <typename Self, typename T>
struct NeonLanes {
    using V = typename RegisterOf<T>::type;
    using Vector = V;
    using Mask = uint32x4_t;
    static constexpr Index LANES = 16 / sizeof(T);

    KERNEL_INLINE static Mask either(Mask a, Mask b) { return vorrq_u32(a, b); }
    KERNEL_INLINE static bool none(Mask m) { return vmaxvq_u32(m) == 0; }

    KERNEL_INLINE static V load_partial(const T* from, Index count, V pad)
    {
        alignas(16) T part[static_cast<std::size_t>(LANES)];
        Self::store(part, pad);
        for (Index i = 0; i < count; ++i) {
            part[i] = from[i];
        }
        return Self::load(part);
    }
    KERNEL_INLINE static void store_partial(T* to, V v, Index count)
    {
        alignas(16) T part[static_cast<std::size_t>(LANES)];
        Self::store(part, v);
        for (Index i = 0; i < count; ++i) {
            to[i] = part[i];
        }
    }

    // The 64-bit halves exchanged, and for four elements first each pair swapped.
    KERNEL_INLINE static V reverse(V v)
    {
        const uint32x4_t bits = LANES == 4 ? vrev64q_u32(u32(v)) : u32(v);
        return from_u32<T>(vextq_u32(bits, bits, 2));
    }

    // Partners one 32-bit lane apart face each other after a transpose of the pairs of
    // lanes (trn1, trn2); one 64-bit half apart, after the halves are zipped. Both are
    // their own inverses.
    template <int DISTANCE>
    KERNEL_INLINE static void split(V& a, V& b)
    {
        const uint32x4_t x = u32(a);
        const uint32x4_t y = u32(b);
        if constexpr (LANES == 4 && DISTANCE == 1) {
            a = from_u32<T>(vtrn1q_u32(x, y));
            b = from_u32<T>(vtrn2q_u32(x, y));
        } else {
            a = from_u32<T>(zip1_64(x, y));
            b = from_u32<T>(zip2_64(x, y));
        }
    }
    template <int DISTANCE>
    KERNEL_INLINE static void join(V& a, V& b)
    {
        split<DISTANCE>(a, b);
    }

    // 4 x 4 32-bit elements: pairs of lanes, then pairs of pairs, exchanged across
    // registers; register c gets column c.
    KERNEL_INLINE static void transpose(V& r0, V& r1, V& r2, V& r3)
    {
        static_assert(LANES == 4, "four columns of 32-bit elements");
        const uint32x4_t t0 = vtrn1q_u32(u32(r0), u32(r1));
        const uint32x4_t t1 = vtrn2q_u32(u32(r0), u32(r1));
        const uint32x4_t t2 = vtrn1q_u32(u32(r2), u32(r3));
        const uint32x4_t t3 = vtrn2q_u32(u32(r2), u32(r3));
        r0 = from_u32<T>(zip1_64(t0, t2));
        r1 = from_u32<T>(zip1_64(t1, t3));
        r2 = from_u32<T>(zip2_64(t0, t2));
        r3 = from_u32<T>(zip2_64(t1, t3));
    }
    // 2 x 2 64-bit elements.
    KERNEL_INLINE static void transpose(V& r0, V& r1)
    {
        static_assert(LANES == 2, "two columns of 64-bit elements");
        const uint32x4_t x = u32(r0);
        const uint32x4_t y = u32(r1);
        r0 = from_u32<T>(zip1_64(x, y));
        r1 = from_u32<T>(zip2_64(x, y));
    }
};

// ---- The lanes of each type ------------------------------------------------------------

template <typename T>
struct Lanes;

template <>
struct Lanes<std::int32_t> : NeonLanes<Lanes<std::int32_t>, std::int32_t> {
    using T = std::int32_t;
    KERNEL_INLINE static Vector load(const T* from) { return vld1q_s32(from); }
    KERNEL_INLINE static void store(T* to, Vector v) { vst1q_s32(to, v); }
    KERNEL_INLINE static Vector min(Vector a, Vector b) { return vminq_s32(a, b); }
    KERNEL_INLINE static Vector max(Vector a, Vector b) { return vmaxq_s32(a, b); }
    KERNEL_INLINE static Mask greater(Vector a, Vector b) { return vcgtq_s32(a, b); }
    KERNEL_INLINE static Mask equal(Vector a, Vector b) { return vceqq_s32(a, b); }
    KERNEL_INLINE static Vector bit_and(Vector a, Vector b) { return vandq_s32(a, b); }
    KERNEL_INLINE static Vector set(T value) { return vdupq_n_s32(value); }
    KERNEL_INLINE static T first(Vector v) { return vgetq_lane_s32(v, 0); }
};

template <>
struct Lanes<std::uint32_t> : NeonLanes<Lanes<std::uint32_t>, std::uint32_t> {
    using T = std::uint32_t;
    KERNEL_INLINE static Vector load(const T* from) { return vld1q_u32(from); }
    KERNEL_INLINE static void store(T* to, Vector v) { vst1q_u32(to, v); }
    KERNEL_INLINE static Vector min(Vector a, Vector b) { return vminq_u32(a, b); }
    KERNEL_INLINE static Vector max(Vector a, Vector b) { return vmaxq_u32(a, b); }
    KERNEL_INLINE static Mask greater(Vector a, Vector b) { return vcgtq_u32(a, b); }
    KERNEL_INLINE static Vector set(T value) { return vdupq_n_u32(value); }
    KERNEL_INLINE static T first(Vector v) { return vgetq_lane_u32(v, 0); }
};

template <>
struct Lanes<float> : NeonLanes<Lanes<float>, float> {
    using Bits = std::int32_t;
    KERNEL_INLINE static Vector load(const float* from) { return vld1q_f32(from); }
    KERNEL_INLINE static void store(float* to, Vector v) { vst1q_f32(to, v); }
    KERNEL_INLINE static Vector min(Vector a, Vector b) { return vminq_f32(a, b); }
    KERNEL_INLINE static Vector max(Vector a, Vector b) { return vmaxq_f32(a, b); }
    KERNEL_INLINE static Mask greater(Vector a, Vector b) { return vcgtq_f32(a, b); }
    KERNEL_INLINE static Vector set(float value) { return vdupq_n_f32(value); }
    KERNEL_INLINE static float first(Vector v) { return vgetq_lane_f32(v, 0); }
    KERNEL_INLINE static int32x4_t bits(Vector v) { return vreinterpretq_s32_f32(v); }
};

// 64-bit integer min and max: a compare, then a select by its result.
template <>
struct Lanes<std::int64_t> : NeonLanes<Lanes<std::int64_t>, std::int64_t> {
    using T = std::int64_t;
    KERNEL_INLINE static Vector load(const T* from) { return vld1q_s64(from); }
    KERNEL_INLINE static void store(T* to, Vector v) { vst1q_s64(to, v); }
    KERNEL_INLINE static Vector min(Vector a, Vector b) { return vbslq_s64(vcgtq_s64(a, b), b, a); }
    KERNEL_INLINE static Vector max(Vector a, Vector b) { return vbslq_s64(vcgtq_s64(a, b), a, b); }
    KERNEL_INLINE static Mask greater(Vector a, Vector b) { return u32(vcgtq_s64(a, b)); }
    KERNEL_INLINE static Mask equal(Vector a, Vector b) { return u32(vceqq_s64(a, b)); }
    KERNEL_INLINE static Vector bit_and(Vector a, Vector b) { return vandq_s64(a, b); }
    KERNEL_INLINE static Vector set(T value) { return vdupq_n_s64(value); }
    KERNEL_INLINE static T first(Vector v) { return vgetq_lane_s64(v, 0); }
};

template <>
struct Lanes<std::uint64_t> : NeonLanes<Lanes<std::uint64_t>, std::uint64_t> {
    using T = std::uint64_t;
    KERNEL_INLINE static Vector load(const T* from) { return vld1q_u64(from); }
    KERNEL_INLINE static void store(T* to, Vector v) { vst1q_u64(to, v); }
    KERNEL_INLINE static Vector min(Vector a, Vector b) { return vbslq_u64(vcgtq_u64(a, b), b, a); }
    KERNEL_INLINE static Vector max(Vector a, Vector b) { return vbslq_u64(vcgtq_u64(a, b), a, b); }
    KERNEL_INLINE static Mask greater(Vector a, Vector b) { return u32(vcgtq_u64(a, b)); }
    KERNEL_INLINE static Vector set(T value) { return vdupq_n_u64(value); }
    KERNEL_INLINE static T first(Vector v) { return vgetq_lane_u64(v, 0); }
};

template <>
struct Lanes<double> : NeonLanes<Lanes<double>, double> {
    using Bits = std::int64_t;
    KERNEL_INLINE static Vector load(const double* from) { return vld1q_f64(from); }
    KERNEL_INLINE static void store(double* to, Vector v) { vst1q_f64(to, v); }
    KERNEL_INLINE static Vector min(Vector a, Vector b) { return vminq_f64(a, b); }
    KERNEL_INLINE static Vector max(Vector a, Vector b) { return vmaxq_f64(a, b); }
    KERNEL_INLINE static Mask greater(Vector a, Vector b) { return u32(vcgtq_f64(a, b)); }
    KERNEL_INLINE static Vector set(double value) { return vdupq_n_f64(value); }
    KERNEL_INLINE static double first(Vector v) { return vgetq_lane_f64(v, 0); }
    KERNEL_INLINE static int64x2_t bits(Vector v) { return vreinterpretq_s64_f64(v); }
};

// The kernels, written once over the operations above (merges.h includes networks.h).
#include "merges.h"

}  // namespace neon

template <typename T, Order ORDER>
const MergeKernel<T>* neon_kernel()
{
    return &neon::KERNEL<T, ORDER>;
}

}  // namespace merge_sort_detail

#else

namespace merge_sort_detail {

template <typename T, Order ORDER>
const MergeKernel<T>* neon_kernel()
{
    return nullptr;
}

}  // namespace merge_sort_detail

#endif

namespace merge_sort_detail {

#if !defined(MSORT_HEADER_ONLY)
// This object's kernel (kernels/unit.h).
template const MergeKernel<UnitType>* neon_kernel<UnitType, UNIT_ORDER>();
#endif

}  // namespace merge_sort_detail

// The macros are this file's own (in a header-only build, the next file defines its own).
#undef KERNEL_TARGET
#undef KERNEL_INLINE
#undef MERGE_SORT_X86
#undef MERGE_SORT_NEON
