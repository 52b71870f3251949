// The NEON kernels, for AArch64, where Advanced SIMD is part of every processor; off
// AArch64, neon_kernel() is null. One kernel for each type of sort_numbers.h and each
// order, all from the same code: the networks below are written once over a few
// operations of a type's lanes (Lanes<T>: loads, stores, min, max) and of its order
// (Ops<T, ORDER>: which of min and max comes first, and the padding that sorts last).
// A register holds four 32-bit elements or two 64-bit ones; the shuffles are written on
// its 32-bit and 64-bit lanes, whatever the type.
//
// Its tricks:
// - the lane-wise min and max of two registers are as many compare-exchanges at once,
//   with no branch. Where equal keys cannot be told apart (integers; floating point
//   without NaNs and without zeros of both signs, which `exact` checks), such networks
//   give exactly the bytes of a stable merge;
// - descending is the same networks with min and max swapped and the padding the lowest
//   value instead of the highest;
// - NEON has no 64-bit integer min and max: they are a compare and a bitwise select;
// - two sorted runs in registers are merged by a bitonic merge: the second run is
//   reversed, so that the lane-wise min and max of the two give the first and the later
//   half of the merged run, each bitonic (rising, then falling, or the other way), which
//   a few rounds of compare-exchanges at halving distances sort;
// - short ranges are sorted whole by a sorting network in four registers: each column
//   (one lane across the four) sorted, the columns turned into rows by a transpose, and
//   the rows merged by bitonic merges;
// - short merges are done whole in registers the same way; missing lanes are padded
//   with a value that sorts after every element and is never stored;
// - long merges stream two registers at a time through a bitonic merge with a carry of
//   two, from both ends at once: two independent chains of work, each step choosing its
//   next block without a branch. A short middle part is left to a scalar merge.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "merge_kernel.h"

#if defined(__aarch64__)

#include <arm_neon.h>

namespace merge_sort_detail {

namespace {

// Tuning, in registers of the type:
// - SHORT_VECTORS: ranges up to this many registers' elements are sorted whole by the
//   network in four registers; it is that network's size.
// - SHORT_MERGE_VECTORS: merges up to this many registers' elements are done whole in
//   registers (up to four registers a run).
// - BLOCK_VECTORS: registers a block of the streamed merge fills; a step of a chain
//   outputs a block. Two gives each chain a short dependency chain per element with few
//   enough instructions that both chains fit the vector units.
// These are chosen from instruction counts and latencies, not yet from timings on ARM
// hardware (qemu's are meaningless).
constexpr Index SHORT_VECTORS = 4;
constexpr Index SHORT_MERGE_VECTORS = 8;
constexpr int BLOCK_VECTORS = 2;

static_assert(SHORT_MERGE_VECTORS <= 8, "short merges load each run into four registers at most");
static_assert(SHORT_MERGE_VECTORS / 2 >= BLOCK_VECTORS,
              "a streamed merge's runs hold a whole block each");

// ---- The lanes of each type ------------------------------------------------------------

// A type's register and its operations; bits() and vector() turn it into the register of
// four 32-bit lanes that the shuffles work on, and back, at no cost.
template <typename T>
struct Lanes;

template <>
struct Lanes<std::int32_t> {
    using Vector = int32x4_t;
    static Vector load(const std::int32_t* from) { return vld1q_s32(from); }
    static void store(std::int32_t* to, Vector v) { vst1q_s32(to, v); }
    static Vector min(Vector a, Vector b) { return vminq_s32(a, b); }
    static Vector max(Vector a, Vector b) { return vmaxq_s32(a, b); }
    static uint32x4_t bits(Vector v) { return vreinterpretq_u32_s32(v); }
    static Vector vector(uint32x4_t v) { return vreinterpretq_s32_u32(v); }
};

template <>
struct Lanes<std::uint32_t> {
    using Vector = uint32x4_t;
    static Vector load(const std::uint32_t* from) { return vld1q_u32(from); }
    static void store(std::uint32_t* to, Vector v) { vst1q_u32(to, v); }
    static Vector min(Vector a, Vector b) { return vminq_u32(a, b); }
    static Vector max(Vector a, Vector b) { return vmaxq_u32(a, b); }
    static uint32x4_t bits(Vector v) { return v; }
    static Vector vector(uint32x4_t v) { return v; }
};

template <>
struct Lanes<float> {
    using Vector = float32x4_t;
    static Vector load(const float* from) { return vld1q_f32(from); }
    static void store(float* to, Vector v) { vst1q_f32(to, v); }
    static Vector min(Vector a, Vector b) { return vminq_f32(a, b); }
    static Vector max(Vector a, Vector b) { return vmaxq_f32(a, b); }
    static uint32x4_t bits(Vector v) { return vreinterpretq_u32_f32(v); }
    static Vector vector(uint32x4_t v) { return vreinterpretq_f32_u32(v); }
};

// 64-bit integer min and max: a compare, then a select by its result.
template <>
struct Lanes<std::int64_t> {
    using Vector = int64x2_t;
    static Vector load(const std::int64_t* from) { return vld1q_s64(from); }
    static void store(std::int64_t* to, Vector v) { vst1q_s64(to, v); }
    static Vector min(Vector a, Vector b) { return vbslq_s64(vcgtq_s64(a, b), b, a); }
    static Vector max(Vector a, Vector b) { return vbslq_s64(vcgtq_s64(a, b), a, b); }
    static uint32x4_t bits(Vector v) { return vreinterpretq_u32_s64(v); }
    static Vector vector(uint32x4_t v) { return vreinterpretq_s64_u32(v); }
};

template <>
struct Lanes<std::uint64_t> {
    using Vector = uint64x2_t;
    static Vector load(const std::uint64_t* from) { return vld1q_u64(from); }
    static void store(std::uint64_t* to, Vector v) { vst1q_u64(to, v); }
    static Vector min(Vector a, Vector b) { return vbslq_u64(vcgtq_u64(a, b), b, a); }
    static Vector max(Vector a, Vector b) { return vbslq_u64(vcgtq_u64(a, b), a, b); }
    static uint32x4_t bits(Vector v) { return vreinterpretq_u32_u64(v); }
    static Vector vector(uint32x4_t v) { return vreinterpretq_u64_u32(v); }
};

template <>
struct Lanes<double> {
    using Vector = float64x2_t;
    static Vector load(const double* from) { return vld1q_f64(from); }
    static void store(double* to, Vector v) { vst1q_f64(to, v); }
    static Vector min(Vector a, Vector b) { return vminq_f64(a, b); }
    static Vector max(Vector a, Vector b) { return vmaxq_f64(a, b); }
    static uint32x4_t bits(Vector v) { return vreinterpretq_u32_f64(v); }
    static Vector vector(uint32x4_t v) { return vreinterpretq_f64_u32(v); }
};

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

template <typename T, Order ORDER_>
struct Ops : Lanes<T> {
    using Value = T;
    using Vector = typename Lanes<T>::Vector;
    static constexpr Order ORDER = ORDER_;
    static constexpr bool ASCENDING = ORDER == Order::ascending;
    static constexpr Index LANES = 16 / sizeof(T);
    static constexpr Index BLOCK = LANES * BLOCK_VECTORS;
    // Pads the lanes past the end of a run: it sorts after every element, and ties with
    // a real element of that value cannot be told apart.
    static constexpr T PAD = ASCENDING ? highest<T>() : lowest<T>();

    // Lane by lane, the one of a and b that comes first in the order, and the one after.
    static Vector first_of(Vector a, Vector b)
    {
        return ASCENDING ? Lanes<T>::min(a, b) : Lanes<T>::max(a, b);
    }
    static Vector last_of(Vector a, Vector b)
    {
        return ASCENDING ? Lanes<T>::max(a, b) : Lanes<T>::min(a, b);
    }
    static bool before(T a, T b) { return merge_sort_detail::before<ORDER>(a, b); }
};

// N registers holding LANES * N consecutive elements, lane 0 of v[0] first. The
// functions that take them are forced inline where the compiler might not do it on its
// own, so that the registers never go through memory.
template <typename O, int N>
struct Vectors {
    typename O::Vector v[static_cast<std::size_t>(N)];
};

// ---- Shuffles on the 32-bit and 64-bit lanes ------------------------------------------

inline uint32x4_t zip1_64(uint32x4_t a, uint32x4_t b)
{
    return vreinterpretq_u32_u64(vzip1q_u64(vreinterpretq_u64_u32(a), vreinterpretq_u64_u32(b)));
}

inline uint32x4_t zip2_64(uint32x4_t a, uint32x4_t b)
{
    return vreinterpretq_u32_u64(vzip2q_u64(vreinterpretq_u64_u32(a), vreinterpretq_u64_u32(b)));
}

// The elements in the opposite order: the 64-bit halves swapped, and for four elements
// first each pair swapped.
template <typename O>
inline typename O::Vector reversed(typename O::Vector x)
{
    const uint32x4_t bits = O::LANES == 4 ? vrev64q_u32(O::bits(x)) : O::bits(x);
    return O::vector(vextq_u32(bits, bits, 2));
}

// ---- Loads and stores ----------------------------------------------------------------

template <typename O, int N>
inline Vectors<O, N> load(const typename O::Value* from)
{
    Vectors<O, N> x;
    for (int k = 0; k < N; ++k) {
        x.v[k] = O::load(from + (O::LANES * k));
    }
    return x;
}

template <typename O, int N>
inline void store(typename O::Value* to, const Vectors<O, N>& x)
{
    for (int k = 0; k < N; ++k) {
        O::store(to + (O::LANES * k), x.v[k]);
    }
}

// from[0 .. count), count <= LANES * N, padded to N registers. Whole registers are
// loaded directly; every other one (partly filled or empty) goes through a small buffer,
// so that nothing past from[count - 1] is read.
template <typename O, int N>
inline Vectors<O, N> load_padded(const typename O::Value* from, Index count)
{
    Vectors<O, N> x;
    for (int k = 0; k < N; ++k) {
        const Index at = O::LANES * k;
        if (at + O::LANES <= count) {
            x.v[k] = O::load(from + at);
        } else {
            alignas(16) typename O::Value part[O::LANES];
            for (Index i = 0; i < O::LANES; ++i) {
                part[i] = at + i < count ? from[at + i] : O::PAD;
            }
            x.v[k] = O::load(part);
        }
    }
    return x;
}

// x, which holds the elements from `offset` on, to `to`, as far as its first count
// elements go: the lanes at or past count are not stored, and no pointer past the array
// is formed.
template <typename O, int N>
inline void store_prefix(typename O::Value* to, Index offset, const Vectors<O, N>& x, Index count)
{
    for (int k = 0; k < N; ++k) {
        const Index at = offset + (O::LANES * k);
        if (at + O::LANES <= count) {
            O::store(to + at, x.v[k]);
        } else if (at < count) {
            alignas(16) typename O::Value part[O::LANES];
            O::store(part, x.v[k]);
            for (Index i = at; i < count; ++i) {
                to[i] = part[i - at];
            }
        }
    }
}

// ---- Networks --------------------------------------------------------------------------

// A compare-exchange in every lane: low gets the one that comes first, high the other.
template <typename O>
inline void exchange(typename O::Vector& low, typename O::Vector& high)
{
    const typename O::Vector first = O::first_of(low, high);
    high = O::last_of(low, high);
    low = first;
}

// Sorts each of two registers that hold a bitonic sequence: both go through the rounds
// together, with their lanes regrouped so that each round is one min and one max. The
// first round pairs the two 64-bit halves of each register; with four elements a second
// pairs the lanes one apart.
template <typename O>
inline void sort_bitonic_lanes(typename O::Vector& a, typename O::Vector& b)
{
    // a's first half and b's first half against their second halves.
    const uint32x4_t a_bits = O::bits(a);
    const uint32x4_t b_bits = O::bits(b);
    typename O::Vector low = O::vector(zip1_64(a_bits, b_bits));
    typename O::Vector high = O::vector(zip2_64(a_bits, b_bits));
    exchange<O>(low, high);
    if constexpr (O::LANES == 2) {
        // Back in order: each first before its later.
        a = O::vector(zip1_64(O::bits(low), O::bits(high)));
        b = O::vector(zip2_64(O::bits(low), O::bits(high)));
    } else {
        // low = a0' a1' b0' b1', high = a2' a3' b2' b3': a0' a2' b0' b2' against
        // a1' a3' b1' b3'.
        typename O::Vector evens = O::vector(vtrn1q_u32(O::bits(low), O::bits(high)));
        typename O::Vector odds = O::vector(vtrn2q_u32(O::bits(low), O::bits(high)));
        exchange<O>(evens, odds);
        // Back in order: each first before its later.
        a = O::vector(vzip1q_u32(O::bits(evens), O::bits(odds)));
        b = O::vector(vzip2q_u32(O::bits(evens), O::bits(odds)));
    }
}

// The rounds of a bitonic sort of LANES * N elements at distances of whole registers:
// afterwards each register holds a bitonic sequence, and every register holds elements
// that come no later than those of the registers after it.
template <typename O, int N>
inline void sort_bitonic_registers(Vectors<O, N>& x)
{
    for (int distance = N / 2; distance > 0; distance /= 2) {
        for (int k = 0; k < N; ++k) {
            if ((k & distance) == 0) {
                exchange<O>(x.v[k], x.v[k + distance]);
            }
        }
    }
}

// Merges two sorted runs of LANES * N elements held in registers: afterwards `low`
// holds the first half of the merged run and `high` the later half, both in order.
template <typename O, int N>
[[gnu::always_inline]] inline void merge_sorted(Vectors<O, N>& low, Vectors<O, N>& high)
{
    // low followed by high reversed rises, then falls (or the other way): one exchange
    // of each element with the one LANES * N later splits it into the two halves, each
    // bitonic.
    Vectors<O, N> upper;
    for (int k = 0; k < N; ++k) {
        upper.v[k] = reversed<O>(high.v[N - 1 - k]);
    }
    for (int k = 0; k < N; ++k) {
        exchange<O>(low.v[k], upper.v[k]);
    }
    sort_bitonic_registers(low);
    sort_bitonic_registers(upper);
    if constexpr (N == 1) {
        sort_bitonic_lanes<O>(low.v[0], upper.v[0]);
    } else {
        static_assert(N % 2 == 0, "registers are sorted in pairs");
        for (int k = 0; k < N; k += 2) {
            sort_bitonic_lanes<O>(low.v[k], low.v[k + 1]);
            sort_bitonic_lanes<O>(upper.v[k], upper.v[k + 1]);
        }
    }
    high = upper;
}

// ---- Short ranges ----------------------------------------------------------------------

template <typename O>
void sort_short(typename O::Value* values, typename O::Value* /*scratch*/, Index count,
                typename O::Value* out)
{
    Vectors<O, 4> rows = load_padded<O, 4>(values, count);
    typename O::Vector& r0 = rows.v[0];
    typename O::Vector& r1 = rows.v[1];
    typename O::Vector& r2 = rows.v[2];
    typename O::Vector& r3 = rows.v[3];

    // Each column sorted by the optimal network of five compare-exchanges for four.
    exchange<O>(r0, r1);
    exchange<O>(r2, r3);
    exchange<O>(r0, r2);
    exchange<O>(r1, r3);
    exchange<O>(r1, r2);

    const auto b = [](typename O::Vector x) { return O::bits(x); };
    const auto v = [](uint32x4_t x) { return O::vector(x); };
    if constexpr (O::LANES == 4) {
        // Transposed: pairs of lanes, then pairs of pairs, swapped across registers. Each
        // register now holds a sorted column.
        const uint32x4_t t0 = vtrn1q_u32(b(r0), b(r1));
        const uint32x4_t t1 = vtrn2q_u32(b(r0), b(r1));
        const uint32x4_t t2 = vtrn1q_u32(b(r2), b(r3));
        const uint32x4_t t3 = vtrn2q_u32(b(r2), b(r3));
        Vectors<O, 1> c0{{v(zip1_64(t0, t2))}};
        Vectors<O, 1> c1{{v(zip1_64(t1, t3))}};
        Vectors<O, 1> c2{{v(zip2_64(t0, t2))}};
        Vectors<O, 1> c3{{v(zip2_64(t1, t3))}};

        // Four sorted runs of four, merged into two of eight, then one of sixteen.
        merge_sorted(c0, c1);
        merge_sorted(c2, c3);
        Vectors<O, 2> low{{c0.v[0], c1.v[0]}};
        Vectors<O, 2> high{{c2.v[0], c3.v[0]}};
        merge_sorted(low, high);
        store_prefix(out, 0, low, count);
        store_prefix(out, 2 * O::LANES, high, count);
    } else {
        // Two columns of four, each turned into two registers of a sorted run, then
        // merged into one run of eight.
        Vectors<O, 2> low{{v(zip1_64(b(r0), b(r1))), v(zip1_64(b(r2), b(r3)))}};
        Vectors<O, 2> high{{v(zip2_64(b(r0), b(r1))), v(zip2_64(b(r2), b(r3)))}};
        merge_sorted(low, high);
        store_prefix(out, 0, low, count);
        store_prefix(out, 2 * O::LANES, high, count);
    }
}

// ---- Merges ----------------------------------------------------------------------------

// A whole merge in registers, each run padded to LANES * N elements.
template <typename O, int N>
inline void merge_short(const typename O::Value* values, typename O::Value* scratch,
                        Index left_count, Index count)
{
    Vectors<O, N> low = load_padded<O, N>(values, left_count);
    Vectors<O, N> high = load_padded<O, N>(values + left_count, count - left_count);
    merge_sorted(low, high);
    store_prefix(scratch, 0, low, count);
    store_prefix(scratch, O::LANES * N, high, count);
}

// How many elements of the left run are among the first `rank` of the merged run, ties
// going to the left run: the first i at which left[i] would come after
// right[rank - 1 - i]. That test turns from true to false only once as i grows, so the
// answer is the number of i for which it holds. The caller knows the answer lies in
// [from, from + BLOCK], so only those are tested, without a branch on the outcome.
template <typename O>
inline Index left_part_of_rank(const typename O::Value* values, Index left_count, Index count,
                               Index rank, Index from)
{
    const Index right_count = count - left_count;
    Index lowest = rank - right_count > from ? rank - right_count : from;
    lowest = lowest > 0 ? lowest : 0;
    Index highest = rank < left_count ? rank : left_count;
    highest = highest < from + O::BLOCK ? highest : from + O::BLOCK;
    Index part = lowest;
    for (Index i = lowest; i < highest; ++i) {
        part += static_cast<Index>(!O::before(values[left_count + rank - 1 - i], values[i]));
    }
    return part;
}

// One chain of the streamed merge: its carry, where it has loaded up to in each run,
// and where its next output goes.
template <typename O>
struct Chain {
    Vectors<O, BLOCK_VECTORS> carry;
    Index left;
    Index right;
    Index out;
};

// The front has loaded values[0 .. left) and values[left_count .. right).
template <typename O>
[[gnu::always_inline]] inline void front_step(const typename O::Value* values,
                                              typename O::Value* scratch, Chain<O>& front)
{
    // The comparison, taken as 0 or 1, picks the block and advances one index.
    const auto left_first = static_cast<Index>(!O::before(values[front.right], values[front.left]));
    const Index from = front.right + (left_first * (front.left - front.right));
    front.left += left_first * O::BLOCK;
    front.right += (1 - left_first) * O::BLOCK;
    Vectors<O, BLOCK_VECTORS> next = load<O, BLOCK_VECTORS>(values + from);
    merge_sorted(front.carry, next);
    store(scratch + front.out, front.carry);
    front.carry = next;
    front.out += O::BLOCK;
}

// The back has loaded values[left .. left_count) and values[right .. count).
template <typename O>
[[gnu::always_inline]] inline void back_step(const typename O::Value* values,
                                             typename O::Value* scratch, Chain<O>& back)
{
    const auto left_last =
        static_cast<Index>(O::before(values[back.right - 1], values[back.left - 1]));
    const Index end = back.right + (left_last * (back.left - back.right));
    back.left -= left_last * O::BLOCK;
    back.right -= (1 - left_last) * O::BLOCK;
    Vectors<O, BLOCK_VECTORS> next = load<O, BLOCK_VECTORS>(values + end - O::BLOCK);
    merge_sorted(back.carry, next);
    back.out -= O::BLOCK;
    store(scratch + back.out, next);
}

// The streamed merge, for halves of at least BLOCK elements each.
//
// The front chain keeps a carry of BLOCK elements, at first the left run's first block.
// Each step loads the next block of the run whose next element comes first (the left
// one on a tie), merges it with the carry, stores the first half to scratch and keeps
// the later half as the carry. Every element not yet loaded comes no earlier than all
// it stores: the rest of the chosen run follows the block, and the other run's next
// element comes no earlier than the chosen one's, nor than anything loaded before. So
// the front stores the first elements in order, and the loaded elements always include
// them. The back chain does the same from the ends of the runs, with the run whose last
// element comes later (the right one on a tie), keeping the first half.
//
// The chains stop before a load would leave its run or their outputs would meet. Then
// the carries are dropped: values is unchanged, and where each chain's output ends in
// the runs follows from how many elements it stored and where it loaded. The elements
// between are merged one by one (a few blocks at most).
template <typename O>
void merge_streamed(const typename O::Value* values, typename O::Value* scratch, Index left_count,
                    Index count)
{
    constexpr Index BLOCK = O::BLOCK;
    Chain<O> front{load<O, BLOCK_VECTORS>(values), BLOCK, left_count, 0};
    Chain<O> back{load<O, BLOCK_VECTORS>(values + left_count - BLOCK), left_count - BLOCK, count,
                  count};
    // Whether the next block of either run lies wholly inside that run.
    const auto front_can_load = [&] {
        return front.left + BLOCK <= left_count && front.right + BLOCK <= count;
    };
    const auto back_can_load = [&] {
        return back.left >= BLOCK && back.right >= left_count + BLOCK;
    };

    while (front_can_load() && back_can_load() && back.out - front.out >= 2 * BLOCK) {
        front_step(values, scratch, front);
        back_step(values, scratch, back);
    }
    // One chain may still go on after the other has to stop.
    while (front_can_load() && back.out - front.out >= BLOCK) {
        front_step(values, scratch, front);
    }
    while (back_can_load() && back.out - front.out >= BLOCK) {
        back_step(values, scratch, back);
    }

    // The front's output holds the first front.out elements of the merged run; they are
    // among its loads, which leave out one carry: so of the left run it took between
    // front.left - BLOCK and front.left. Likewise the back, from back.left.
    const Index front_split =
        left_part_of_rank<O>(values, left_count, count, front.out, front.left - BLOCK);
    const Index back_split = left_part_of_rank<O>(values, left_count, count, back.out, back.left);
    const Index middle_right = left_count + front.out - front_split;
    merge_one_by_one<O::ORDER>(
        values + front_split, back_split - front_split, values + middle_right,
        left_count + back.out - back_split - middle_right, scratch + front.out);
}

// From values into scratch (the recursion passes either array as either).
template <typename O>
void merge_halves(const typename O::Value* values, typename O::Value* scratch, Index left_count,
                  Index count)
{
    if (count <= 2 * O::LANES) {
        merge_short<O, 1>(values, scratch, left_count, count);
    } else if (count <= 4 * O::LANES) {
        merge_short<O, 2>(values, scratch, left_count, count);
    } else if (count <= SHORT_MERGE_VECTORS * O::LANES) {
        merge_short<O, 4>(values, scratch, left_count, count);
    } else {
        merge_streamed<O>(values, scratch, left_count, count);
    }
}

// ---- Floating point: when the networks are exact --------------------------------------

// Whether values[0 .. count) hold no NaN and not zeros of both signs, looked at as
// unsigned integers of the same width: a NaN's magnitude bits exceed infinity's, +0 is
// all bits clear and -0 the sign bit alone. Each register's findings are or-ed
// together, and looked at once at the end.
template <typename Float>
bool exact(const Float* values, Index count)
{
    constexpr Index LANES = 16 / sizeof(Float);
    uint32x4_t nan = vdupq_n_u32(0);
    uint32x4_t positive_zeros = nan;
    uint32x4_t negative_zeros = nan;
    Index i = 0;
    if constexpr (sizeof(Float) == 4) {
        const uint32x4_t magnitude = vdupq_n_u32(0x7FFFFFFFU);
        const uint32x4_t infinity = vdupq_n_u32(0x7F800000U);
        const uint32x4_t sign = vdupq_n_u32(0x80000000U);
        for (; i + LANES <= count; i += LANES) {
            const uint32x4_t v = vreinterpretq_u32_f32(vld1q_f32(values + i));
            nan = vorrq_u32(nan, vcgtq_u32(vandq_u32(v, magnitude), infinity));
            positive_zeros = vorrq_u32(positive_zeros, vceqzq_u32(v));
            negative_zeros = vorrq_u32(negative_zeros, vceqq_u32(v, sign));
        }
    } else {
        const uint64x2_t magnitude = vdupq_n_u64(0x7FFFFFFFFFFFFFFFU);
        const uint64x2_t infinity = vdupq_n_u64(0x7FF0000000000000U);
        const uint64x2_t sign = vdupq_n_u64(0x8000000000000000U);
        for (; i + LANES <= count; i += LANES) {
            const uint64x2_t v = vreinterpretq_u64_f64(vld1q_f64(values + i));
            nan =
                vorrq_u32(nan, vreinterpretq_u32_u64(vcgtq_u64(vandq_u64(v, magnitude), infinity)));
            positive_zeros = vorrq_u32(positive_zeros, vreinterpretq_u32_u64(vceqzq_u64(v)));
            negative_zeros = vorrq_u32(negative_zeros, vreinterpretq_u32_u64(vceqq_u64(v, sign)));
        }
    }
    bool any_nan = vmaxvq_u32(nan) != 0;
    bool any_positive_zero = vmaxvq_u32(positive_zeros) != 0;
    bool any_negative_zero = vmaxvq_u32(negative_zeros) != 0;
    for (; i < count; ++i) {
        any_nan |= std::isnan(values[i]);
        any_positive_zero |= values[i] == Float{0} && !std::signbit(values[i]);
        any_negative_zero |= values[i] == Float{0} && std::signbit(values[i]);
    }
    return !any_nan && !(any_positive_zero && any_negative_zero);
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
constexpr MergeKernel<T> NEON_KERNEL{"neon", SHORT_VECTORS* Ops<T, ORDER>::LANES,
                                     sort_short<Ops<T, ORDER>>, merge_halves<Ops<T, ORDER>>,
                                     exact_check<T>()};

}  // namespace

template <typename T>
const MergeKernel<T>* neon_kernel(Order order)
{
    return order == Order::ascending ? &NEON_KERNEL<T, Order::ascending>
                                     : &NEON_KERNEL<T, Order::descending>;
}

}  // namespace merge_sort_detail

#else

namespace merge_sort_detail {

template <typename T>
const MergeKernel<T>* neon_kernel(Order /*order*/)
{
    return nullptr;
}

}  // namespace merge_sort_detail

#endif

namespace merge_sort_detail {

template const MergeKernel<std::int32_t>* neon_kernel<std::int32_t>(Order);
template const MergeKernel<std::uint32_t>* neon_kernel<std::uint32_t>(Order);
template const MergeKernel<float>* neon_kernel<float>(Order);
template const MergeKernel<std::int64_t>* neon_kernel<std::int64_t>(Order);
template const MergeKernel<std::uint64_t>* neon_kernel<std::uint64_t>(Order);
template const MergeKernel<double>* neon_kernel<double>(Order);

}  // namespace merge_sort_detail
