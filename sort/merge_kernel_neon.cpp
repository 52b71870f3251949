// The NEON kernel, for AArch64, where Advanced SIMD is part of every processor; off
// AArch64, neon_kernel() is null. Its tricks:
// - a register holds four elements, and the lane-wise min and max of two registers
//   (vminq_s32, vmaxq_s32) are four compare-exchanges at once, with no branch;
// - two ascending runs in registers are merged by a bitonic merge: the second run is
//   reversed, so that the lane-wise min and max of the two give the lower and the upper
//   half of the merged run, each bitonic (rising, then falling), which a few rounds of
//   compare-exchanges at halving distances sort;
// - short ranges are sorted whole by a sorting network in four registers: each column
//   (one lane across the four) sorted, the columns turned into rows by a transpose, and
//   the rows merged by bitonic merges;
// - short merges are done whole in registers the same way; missing lanes are padded with
//   INT32_MAX, which sorts after every element and is never stored;
// - long merges stream eight elements at a time through a bitonic merge with a carry of
//   eight, from both ends at once: two independent chains of work, each step choosing
//   its next block without a branch. A short middle part is left to a scalar merge;

#include "merge_kernel.h"

#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace merge_sort_detail {

namespace {

using Vector = int32x4_t;

constexpr Index LANES = 4;

// Tuning:
// - SHORT_RANGE: ranges up to this many elements are sorted whole by the network in
//   four registers; it is that network's size.
// - SHORT_MERGE: merges up to this many elements are done whole in registers (up to
//   four registers a run).
// - BLOCK_VECTORS: registers a block of the streamed merge fills; a step of a chain
//   outputs BLOCK elements. Two gives each chain a short dependency chain per element
//   with few enough instructions that both chains fit the vector units.
// These are chosen from instruction counts and latencies, not yet from timings on ARM
// hardware (qemu's are meaningless).
constexpr Index SHORT_RANGE = 16;
constexpr Index SHORT_MERGE = 32;
constexpr int BLOCK_VECTORS = 2;
constexpr Index BLOCK = LANES * BLOCK_VECTORS;

static_assert(SHORT_RANGE == 4 * LANES, "the short network sorts four registers");
static_assert(SHORT_MERGE <= 8 * LANES, "short merges load each run into four registers at most");
static_assert(SHORT_MERGE / 2 >= BLOCK, "a streamed merge's runs hold a whole block each");

// Pads the lanes past the end of a run: it sorts after every element, and ties with a
// real INT32_MAX cannot be told apart.
constexpr Value PAD = std::numeric_limits<Value>::max();

// N registers holding 4 * N consecutive elements, lane 0 of v[0] first. The functions
// that take them are forced inline where the compiler might not do it on its own, so
// that the registers never go through memory.
template <int N>
struct Vectors {
    Vector v[static_cast<std::size_t>(N)];
};

// ---- Loads and stores ----------------------------------------------------------------

template <int N>
inline Vectors<N> load(const Value* from)
{
    Vectors<N> x;
    for (int k = 0; k < N; ++k) {
        x.v[k] = vld1q_s32(from + (LANES * k));
    }
    return x;
}

template <int N>
inline void store(Value* to, const Vectors<N>& x)
{
    for (int k = 0; k < N; ++k) {
        vst1q_s32(to + (LANES * k), x.v[k]);
    }
}

// from[0 .. count), count <= 4 * N, padded to N registers. Whole registers are loaded
// directly; every other one (partly filled or empty) goes through a small buffer, so that
// nothing past from[count - 1] is read.
template <int N>
inline Vectors<N> load_padded(const Value* from, Index count)
{
    Vectors<N> x;
    for (int k = 0; k < N; ++k) {
        const Index at = LANES * k;
        if (at + LANES <= count) {
            x.v[k] = vld1q_s32(from + at);
        } else {
            alignas(16) Value part[LANES] = {PAD, PAD, PAD, PAD};
            for (Index i = at; i < count; ++i) {
                part[i - at] = from[i];
            }
            x.v[k] = vld1q_s32(part);
        }
    }
    return x;
}

// x, which holds the elements from `offset` on, to `to`, as far as its first count
// elements go: the lanes at or past count are not stored, and no pointer past the array
// is formed.
template <int N>
inline void store_prefix(Value* to, Index offset, const Vectors<N>& x, Index count)
{
    for (int k = 0; k < N; ++k) {
        const Index at = offset + LANES * k;
        if (at + LANES <= count) {
            vst1q_s32(to + at, x.v[k]);
        } else if (at < count) {
            alignas(16) Value part[LANES];
            vst1q_s32(part, x.v[k]);
            for (Index i = at; i < count; ++i) {
                to[i] = part[i - at];
            }
        }
    }
}

// ---- Networks --------------------------------------------------------------------------

// The four lanes in the opposite order: swap within each pair, then swap the pairs.
inline Vector reversed(Vector x)
{
    const Vector pairs_swapped = vrev64q_s32(x);
    return vextq_s32(pairs_swapped, pairs_swapped, 2);
}

// Four compare-exchanges, lane by lane: low gets the minima, high the maxima.
inline void exchange(Vector& low, Vector& high)
{
    const Vector minima = vminq_s32(low, high);
    high = vmaxq_s32(low, high);
    low = minima;
}

// Sorts each of two registers that hold a bitonic sequence of four. Both go through
// the two rounds together, with their lanes regrouped so that each round is one min
// and one max: lanes two apart, then lanes one apart.
inline void sort_bitonic_lanes(Vector& a, Vector& b)
{
    // a0 a1 b0 b1 against a2 a3 b2 b3.
    const int64x2_t a64 = vreinterpretq_s64_s32(a);
    const int64x2_t b64 = vreinterpretq_s64_s32(b);
    const Vector firsts = vreinterpretq_s32_s64(vzip1q_s64(a64, b64));
    const Vector seconds = vreinterpretq_s32_s64(vzip2q_s64(a64, b64));
    const Vector low = vminq_s32(firsts, seconds);   // a0' a1' b0' b1'
    const Vector high = vmaxq_s32(firsts, seconds);  // a2' a3' b2' b3'
    // a0' a2' b0' b2' against a1' a3' b1' b3'.
    const Vector evens = vtrn1q_s32(low, high);
    const Vector odds = vtrn2q_s32(low, high);
    const Vector low2 = vminq_s32(evens, odds);
    const Vector high2 = vmaxq_s32(evens, odds);
    // Back in order: each minimum before its maximum.
    a = vzip1q_s32(low2, high2);
    b = vzip2q_s32(low2, high2);
}

// The rounds of a bitonic sort of 4 * N elements at distances of whole registers:
// afterwards each register holds a bitonic sequence, and every register holds
// elements no larger than those of the registers after it.
template <int N>
inline void sort_bitonic_registers(Vectors<N>& x)
{
    for (int distance = N / 2; distance > 0; distance /= 2) {
        for (int k = 0; k < N; ++k) {
            if ((k & distance) == 0) {
                exchange(x.v[k], x.v[k + distance]);
            }
        }
    }
}

// Merges two ascending runs of 4 * N elements held in registers: afterwards `low` holds
// the smaller half of the merged run and `high` the larger, both ascending.
template <int N>
[[gnu::always_inline]] inline void merge_sorted(Vectors<N>& low, Vectors<N>& high)
{
    // low followed by high reversed rises, then falls: one exchange of each element
    // with the one 4 * N later splits it into the two halves, each bitonic.
    Vectors<N> upper;
    for (int k = 0; k < N; ++k) {
        upper.v[k] = reversed(high.v[N - 1 - k]);
    }
    for (int k = 0; k < N; ++k) {
        exchange(low.v[k], upper.v[k]);
    }
    sort_bitonic_registers(low);
    sort_bitonic_registers(upper);
    if constexpr (N == 1) {
        sort_bitonic_lanes(low.v[0], upper.v[0]);
    } else {
        static_assert(N % 2 == 0, "registers are sorted in pairs");
        for (int k = 0; k < N; k += 2) {
            sort_bitonic_lanes(low.v[k], low.v[k + 1]);
            sort_bitonic_lanes(upper.v[k], upper.v[k + 1]);
        }
    }
    high = upper;
}

// ---- Short ranges ----------------------------------------------------------------------

void sort_short(Value* values, Value* /*scratch*/, Index count, Value* out)
{
    Vectors<4> rows = load_padded<4>(values, count);
    Vector& r0 = rows.v[0];
    Vector& r1 = rows.v[1];
    Vector& r2 = rows.v[2];
    Vector& r3 = rows.v[3];

    // Each column sorted by the optimal network of five compare-exchanges for four.
    exchange(r0, r1);
    exchange(r2, r3);
    exchange(r0, r2);
    exchange(r1, r3);
    exchange(r1, r2);

    // Transposed: pairs of lanes, then pairs of pairs, swapped across registers. Each
    // register now holds a sorted column.
    const Vector t0 = vtrn1q_s32(r0, r1);
    const Vector t1 = vtrn2q_s32(r0, r1);
    const Vector t2 = vtrn1q_s32(r2, r3);
    const Vector t3 = vtrn2q_s32(r2, r3);
    const auto wide = [](Vector x) { return vreinterpretq_s64_s32(x); };
    const auto narrow = [](int64x2_t x) { return vreinterpretq_s32_s64(x); };
    Vectors<1> c0{{narrow(vtrn1q_s64(wide(t0), wide(t2)))}};
    Vectors<1> c1{{narrow(vtrn1q_s64(wide(t1), wide(t3)))}};
    Vectors<1> c2{{narrow(vtrn2q_s64(wide(t0), wide(t2)))}};
    Vectors<1> c3{{narrow(vtrn2q_s64(wide(t1), wide(t3)))}};

    // Four sorted runs of four, merged into two of eight, then one of sixteen.
    merge_sorted(c0, c1);
    merge_sorted(c2, c3);
    Vectors<2> low{{c0.v[0], c1.v[0]}};
    Vectors<2> high{{c2.v[0], c3.v[0]}};
    merge_sorted(low, high);

    store_prefix(out, 0, low, count);
    store_prefix(out, 2 * LANES, high, count);
}

// ---- Merges ----------------------------------------------------------------------------

// A whole merge in registers, each run padded to 4 * N elements.
template <int N>
inline void merge_short(const Value* values, Value* scratch, Index left_count, Index count)
{
    Vectors<N> low = load_padded<N>(values, left_count);
    Vectors<N> high = load_padded<N>(values + left_count, count - left_count);
    merge_sorted(low, high);
    store_prefix(scratch, 0, low, count);
    store_prefix(scratch, LANES * N, high, count);
}

// How many elements of the left run are among the first `rank` of the merged run, ties
// going to the left run: the first i at which left[i] would come after
// right[rank - 1 - i]. That test turns from true to false only once as i grows, so the
// answer is the number of i for which it holds. The caller knows the answer lies in
// [from, from + BLOCK], so only those are tested, without a branch on the outcome.
inline Index left_part_of_rank(const Value* values, Index left_count, Index count, Index rank,
                               Index from)
{
    const Index right_count = count - left_count;
    Index lowest = rank - right_count > from ? rank - right_count : from;
    lowest = lowest > 0 ? lowest : 0;
    Index highest = rank < left_count ? rank : left_count;
    highest = highest < from + BLOCK ? highest : from + BLOCK;
    Index part = lowest;
    for (Index i = lowest; i < highest; ++i) {
        part += static_cast<Index>(values[i] <= values[left_count + rank - 1 - i]);
    }
    return part;
}

// One chain of the streamed merge: its carry, where it has loaded up to in each run,
// and where its next output goes.
struct Chain {
    Vectors<BLOCK_VECTORS> carry;
    Index left;
    Index right;
    Index out;
};

// The front has loaded values[0 .. left) and values[left_count .. right).
[[gnu::always_inline]] inline void front_step(const Value* values, Value* scratch, Chain& front)
{
    // The comparison, taken as 0 or 1, picks the block and advances one index.
    const auto left_first = static_cast<Index>(values[front.left] <= values[front.right]);
    const Index from = front.right + (left_first * (front.left - front.right));
    front.left += left_first * BLOCK;
    front.right += (1 - left_first) * BLOCK;
    Vectors<BLOCK_VECTORS> next = load<BLOCK_VECTORS>(values + from);
    merge_sorted(front.carry, next);
    store(scratch + front.out, front.carry);
    front.carry = next;
    front.out += BLOCK;
}

// The back has loaded values[left .. left_count) and values[right .. count).
[[gnu::always_inline]] inline void back_step(const Value* values, Value* scratch, Chain& back)
{
    const auto left_last = static_cast<Index>(values[back.left - 1] > values[back.right - 1]);
    const Index end = back.right + (left_last * (back.left - back.right));
    back.left -= left_last * BLOCK;
    back.right -= (1 - left_last) * BLOCK;
    Vectors<BLOCK_VECTORS> next = load<BLOCK_VECTORS>(values + end - BLOCK);
    merge_sorted(back.carry, next);
    back.out -= BLOCK;
    store(scratch + back.out, next);
}

// The streamed merge, for halves of at least BLOCK elements each.
//
// The front chain keeps a carry of BLOCK elements, at first the left run's first block.
// Each step loads the next block of the run whose next element is smaller (the left
// one on a tie), merges it with the carry, stores the lower half to scratch and keeps
// the upper half as the carry. Every element not yet loaded is at least as large as
// all it stores: the rest of the chosen run follows the block, and the other run's
// next element is no smaller than the chosen one's, nor than anything loaded before. So
// the front stores the smallest elements in order, and the loaded elements always
// include them. The back chain does the same from the ends of the runs, with the run
// whose last element is larger (the right one on a tie), keeping the lower half.
//
// The chains stop before a load would leave its run or their outputs would meet. Then
// the carries are dropped: values is unchanged, and where each chain's output ends in
// the runs follows from how many elements it stored and where it loaded. The elements
// between are merged one by one (a few blocks at most).
void merge_streamed(const Value* values, Value* scratch, Index left_count, Index count)
{
    Chain front{load<BLOCK_VECTORS>(values), BLOCK, left_count, 0};
    Chain back{load<BLOCK_VECTORS>(values + left_count - BLOCK), left_count - BLOCK, count, count};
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
        left_part_of_rank(values, left_count, count, front.out, front.left - BLOCK);
    const Index back_split = left_part_of_rank(values, left_count, count, back.out, back.left);
    const Index middle_right = left_count + front.out - front_split;
    merge_one_by_one<Order::ascending>(
        values + front_split, back_split - front_split, values + middle_right,
        left_count + back.out - back_split - middle_right, scratch + front.out);
}

// From values into scratch (the recursion passes either array as either).
void merge_halves(const Value* values, Value* scratch, Index left_count, Index count)
{
    if (count <= 2 * LANES) {
        merge_short<1>(values, scratch, left_count, count);
    } else if (count <= 4 * LANES) {
        merge_short<2>(values, scratch, left_count, count);
    } else if (count <= SHORT_MERGE) {
        merge_short<4>(values, scratch, left_count, count);
    } else {
        merge_streamed(values, scratch, left_count, count);
    }
}

constexpr MergeKernel<Value> NEON_KERNEL{"neon", SHORT_RANGE, sort_short, merge_halves, nullptr};

}  // namespace

template <typename T>
const MergeKernel<T>* neon_kernel(Order order)
{
    if constexpr (std::is_same_v<T, Value>) {
        if (order == Order::ascending) {
            return &NEON_KERNEL;
        }
    }
    return nullptr;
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
