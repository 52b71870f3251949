// The AVX2 kernel, for x86-64 processors that have AVX2 and an OS that saves the 256-bit
// registers. It is compiled into every x86-64 build with per-function target attributes
// (no -mavx2 or /arch for the build), and only taken after a run-time check.
//
// Its tricks:
// - merging is done by networks of min and max over 8 lanes, which take the same steps
//   whatever the data: no branch depends on how the elements compare. Equal int32 values
//   cannot be told apart, so such a network gives exactly the bytes of a stable merge;
// - two sorted vectors are merged by a bitonic network: reverse one, take the lane-wise
//   min and max (the 8 smallest and the 8 largest, each a bitonic sequence), then sort
//   each in three steps of halving distance;
// - short ranges are sorted whole in registers, and merges of up to 128 elements done in
//   registers;
// - longer merges stream 8 elements at a time through one such network, carrying its
//   upper half into the next step; the next 8 come from the run whose next element is
//   smaller, picked with a conditional move. They run from both ends at once, the front
//   producing the smallest elements and the back the largest: two independent chains;
// - the few elements in the middle, between where the two chains stop, are merged in
//   registers, from split points found by binary search.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "merge_kernel.h"

#if defined(__x86_64__) || defined(_M_X64)
#define MERGE_SORT_AVX2 1
#include <immintrin.h>
#if defined(_MSC_VER) && !defined(__clang__)
#include <intrin.h>
// The chains' structs hold a vector after their indices, which MSVC pads to the vector's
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
#if defined(__GNUC__) || defined(__clang__)
#define AVX2_TARGET __attribute__((target("avx2")))
#else
#define AVX2_TARGET
#endif

namespace {

// Tuning: ranges up to SHORT_RANGE elements are sorted whole in registers, merges up to
// REGISTER_MERGE elements are done in registers; LANES is a vector's width.
constexpr Index LANES = 8;
constexpr Index SHORT_RANGE = 8 * LANES;
constexpr Index REGISTER_MERGE = 16 * LANES;
// A half of a merge in which one run supplies at most one element in SPARSE is merged by
// moving stretches of the other run whole.
constexpr Index SPARSE = 32;

constexpr Value MAX = std::numeric_limits<Value>::max();

using Vector = __m256i;

AVX2_TARGET inline Vector load(const Value* from)
{
    return _mm256_loadu_si256(reinterpret_cast<const Vector*>(from));
}

AVX2_TARGET inline void store(Value* to, Vector v)
{
    _mm256_storeu_si256(reinterpret_cast<Vector*>(to), v);
}

// Lanes 0 .. count - 1 set (all bits), the rest clear; any count is allowed.
AVX2_TARGET inline Vector first_lanes(Index count)
{
    const Vector lane_numbers = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const Index at_least_none = count < 0 ? 0 : count;
    const Index clamped = at_least_none > LANES ? LANES : at_least_none;
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(clamped)), lane_numbers);
}

// Loads the first `count` elements (0 to 8) at `from`, reading no others; the lanes past
// them hold MAX, which sorts after every element.
AVX2_TARGET inline Vector load_partial(const Value* from, Index count)
{
    const Vector mask = first_lanes(count);
    const Vector loaded = _mm256_maskload_epi32(from, mask);
    return _mm256_blendv_epi8(_mm256_set1_epi32(MAX), loaded, mask);
}

// Stores the first `count` lanes (0 to 8) to `to`, writing no other element.
AVX2_TARGET inline void store_partial(Value* to, Vector v, Index count)
{
    _mm256_maskstore_epi32(to, first_lanes(count), v);
}

AVX2_TARGET inline Vector reverse(Vector v)
{
    return _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

// One compare-exchange step between each lane and its partner in `partner`: the lanes
// selected by HIGH_LANES keep the larger of the two, the others the smaller.
template <int HIGH_LANES>
AVX2_TARGET inline Vector exchange(Vector v, Vector partner)
{
    return _mm256_blend_epi32(_mm256_min_epi32(v, partner), _mm256_max_epi32(v, partner),
                              HIGH_LANES);
}

// Sorts a bitonic vector (ascending then descending, or the other way): compare-exchange
// at distance 4, 2, then 1.
AVX2_TARGET inline Vector sort_bitonic(Vector v)
{
    v = exchange<0xF0>(v, _mm256_permute2x128_si256(v, v, 0x01));
    v = exchange<0xCC>(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = exchange<0xAA>(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return v;
}

// Sorts the 8 lanes of one vector: pairs, then fours, then all eight, each step merging
// two sorted halves by comparing each lane with its mirror image, then sorting the
// bitonic halves.
AVX2_TARGET inline Vector sort_vector(Vector v)
{
    v = exchange<0xAA>(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = exchange<0xCC>(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3)));
    v = exchange<0xAA>(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    v = exchange<0xF0>(v, reverse(v));
    v = exchange<0xCC>(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = exchange<0xAA>(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return v;
}

// Sequences of VECTORS vectors (1, 2, 4 or 8), ascending across the vectors in order,
// are passed as a pointer to their first vector.

// Sorts a bitonic sequence: compare-exchange between vectors at distance VECTORS / 2,
// then half that, down to 1, then each vector on its own.
template <int VECTORS>
AVX2_TARGET inline void sort_bitonic_sequence(Vector* x)
{
    for (int distance = VECTORS / 2; distance > 0; distance /= 2) {
        for (int i = 0; i < VECTORS; ++i) {
            if ((i & distance) == 0) {
                const Vector low = _mm256_min_epi32(x[i], x[i + distance]);
                x[i + distance] = _mm256_max_epi32(x[i], x[i + distance]);
                x[i] = low;
            }
        }
    }
    for (int i = 0; i < VECTORS; ++i) {
        x[i] = sort_bitonic(x[i]);
    }
}

// Merges two ascending sequences: afterwards `low` holds the smaller half of their
// elements and `high` the larger, each ascending (for one vector each: the 8 smallest of
// the 16 and the 8 largest). Against the second sequence reversed,
// the lane-wise min holds the smaller half and the max the larger, each bitonic.
template <int VECTORS>
AVX2_TARGET inline void merge_sequences(Vector* low, Vector* high)
{
    for (int i = 0; i < VECTORS / 2; ++i) {
        std::swap(high[i], high[VECTORS - 1 - i]);
    }
    for (int i = 0; i < VECTORS; ++i) {
        high[i] = reverse(high[i]);
    }
    for (int i = 0; i < VECTORS; ++i) {
        const Vector smaller = _mm256_min_epi32(low[i], high[i]);
        high[i] = _mm256_max_epi32(low[i], high[i]);
        low[i] = smaller;
    }
    sort_bitonic_sequence<VECTORS>(low);
    sort_bitonic_sequence<VECTORS>(high);
}

// Loads a run of `count` elements (at most VECTORS * 8) at `from` into a sequence,
// reading no other element; the lanes past its end hold MAX, which sorts after every
// element.
template <int VECTORS>
AVX2_TARGET inline void load_run(Vector* x, const Value* from, Index count)
{
    for (int i = 0; i < VECTORS; ++i) {
        const Index offset = i * LANES;
        if (count >= offset + LANES) {
            x[i] = load(from + offset);
        } else if (count > offset) {
            x[i] = load_partial(from + offset, count - offset);
        } else {
            x[i] = _mm256_set1_epi32(MAX);
        }
    }
}

// Stores the first `count` lanes of a sequence, writing no other element.
template <int VECTORS>
AVX2_TARGET inline void store_run(Value* to, const Vector* x, Index count)
{
    for (int i = 0; i < VECTORS; ++i) {
        const Index offset = i * LANES;
        if (count >= offset + LANES) {
            store(to + offset, x[i]);
        } else if (count > offset) {
            store_partial(to + offset, x[i], count - offset);
        }
    }
}

// Sorts up to VECTORS * 8 elements in registers: each vector on its own, then merges of
// ever longer sequences. The result goes to `out`.
template <int VECTORS>
AVX2_TARGET inline void sort_in_registers(const Value* values, Value* out, Index count)
{
    Vector x[static_cast<std::size_t>(VECTORS)];
    load_run<VECTORS>(x, values, count);
    for (int i = 0; i < VECTORS; ++i) {
        x[i] = sort_vector(x[i]);
    }
    if constexpr (VECTORS >= 2) {
        for (int i = 0; i < VECTORS; i += 2) {
            merge_sequences<1>(x + i, x + i + 1);
        }
    }
    if constexpr (VECTORS >= 4) {
        for (int i = 0; i < VECTORS; i += 4) {
            merge_sequences<2>(x + i, x + i + 2);
        }
    }
    if constexpr (VECTORS >= 8) {
        merge_sequences<4>(x, x + 4);
    }
    store_run<VECTORS>(out, x, count);
}

AVX2_TARGET void sort_short(Value* values, Value* scratch, Index count, Value* out)
{
    // Ascending ranges are common in ordered input and cost only a look and a copy. The
    // look compares each element with the next, 8 at a time; the lanes past the end are
    // MAX in both and compare as in order.
    Vector out_of_order = _mm256_setzero_si256();
    Index i = 0;
    for (; i + LANES < count; i += LANES) {
        out_of_order = _mm256_or_si256(out_of_order,
                                       _mm256_cmpgt_epi32(load(values + i), load(values + i + 1)));
    }
    out_of_order = _mm256_or_si256(out_of_order,
                                   _mm256_cmpgt_epi32(load_partial(values + i, count - 1 - i),
                                                      load_partial(values + i + 1, count - 1 - i)));
    if (_mm256_testz_si256(out_of_order, out_of_order) != 0) {
        if (out == scratch) {
            copy_values(scratch, values, count);
        }
        return;
    }
    if (count <= 2 * LANES) {
        sort_in_registers<2>(values, out, count);
    } else if (count <= 4 * LANES) {
        sort_in_registers<4>(values, out, count);
    } else {
        sort_in_registers<8>(values, out, count);
    }
}

// Merges runs of up to VECTORS * 8 elements each in registers: each run loaded with MAX
// after its end, then one network. The MAX lanes sort to the end, past the elements that
// are stored. The result goes to `out`.
template <int VECTORS>
AVX2_TARGET inline void merge_in_registers(const Value* left, Index left_count, const Value* right,
                                           Index right_count, Value* out)
{
    Vector x[static_cast<std::size_t>(2 * VECTORS)];
    load_run<VECTORS>(x, left, left_count);
    load_run<VECTORS>(x + VECTORS, right, right_count);
    merge_sequences<VECTORS>(x, x + VECTORS);
    const Index count = left_count + right_count;
    store_run<2 * VECTORS>(out, x, count);
}

// Merges two runs in registers, with as few vectors as the longer run needs, when it
// holds at most REGISTER_MERGE / 2 elements; returns false, doing nothing, when it is
// longer.
AVX2_TARGET bool merge_small(const Value* left, Index left_count, const Value* right,
                             Index right_count, Value* out)
{
    const Index longer = left_count > right_count ? left_count : right_count;
    if (longer <= LANES) {
        merge_in_registers<1>(left, left_count, right, right_count, out);
    } else if (longer <= 2 * LANES) {
        merge_in_registers<2>(left, left_count, right, right_count, out);
    } else if (longer <= 4 * LANES) {
        merge_in_registers<4>(left, left_count, right, right_count, out);
    } else if (longer <= REGISTER_MERGE / 2) {
        merge_in_registers<8>(left, left_count, right, right_count, out);
    } else {
        return false;
    }
    return true;
}

// How many of the k smallest elements of the merge come from the left run
// left[0 .. left_count), the right run being right[0 .. right_count): the merge's split
// point, found by binary search. On equal values the left run's come first.
Index split_point(const Value* left, Index left_count, const Value* right, Index right_count,
                  Index k)
{
    // A binary search whose steps are arithmetic on each comparison's 0 or 1, not
    // branches on it, which random input would mispredict half the time.
    Index low = k > right_count ? k - right_count : 0;
    const Index high = k < left_count ? k : left_count;
    Index length = high - low;
    while (length > 0) {
        const Index half = length / 2;
        const Index i = low + half;
        const auto later = static_cast<Index>(left[i] <= right[k - i - 1]);
        low += later * (half + 1);
        length = half + later * (length - 2 * half - 1);
    }
    return low;
}

// The streamed merge, for halves longer than REGISTER_MERGE / 2 elements each (it needs
// at least 8).
//
// The front chain keeps the 8 largest elements it has loaded but not stored in a vector:
// each step loads the next 8 of one run, merges them with the kept ones, stores the lower
// half and keeps the upper. Taking the next 8 from the run whose next element is smaller
// makes every stored element at most every element not yet stored, so the stored ones
// are exactly the smallest of the merge, in order. The back chain is the mirror image:
// it keeps the 8 smallest, and takes from the run whose next element, going down, is
// larger.
struct Front {
    Index left;  // the next unloaded element of each run
    Index right;
    Index out;  // the next place to store
    Vector kept;
};

struct Back {
    Index left;  // one past the last unloaded element of each run
    Index right;
    Index out;  // one past the last free place
    Vector kept;
};

// One step of the front chain. With SKIP_ORDERED, when the next 8 of the chosen run all
// come before the other run's next element and before everything kept, they are the next
// 8 of the merge as they stand: stored with no network. Long stretches of equal values
// take that way often; on random input the look costs more than it saves.
template <bool SKIP_ORDERED>
AVX2_TARGET inline void front_step(const Value* values, Value* scratch, Front& front)
{
    const Value left_head = values[front.left];
    const Value right_head = values[front.right];
    // The choice is made by arithmetic on the comparison's 0 or 1: compilers turn a
    // conditional expression here into a branch, mispredicted half the time on random
    // input.
    const auto take_left = static_cast<Index>(left_head <= right_head);
    const Index from = front.right + take_left * (front.left - front.right);
    const Value other_head = take_left != 0 ? right_head : left_head;
    front.left += take_left * LANES;
    front.right += (1 - take_left) * LANES;
    Vector low = load(values + from);
    const Value block_last = values[from + LANES - 1];
    if (!SKIP_ORDERED || block_last > other_head || block_last > _mm256_cvtsi256_si32(front.kept)) {
        merge_sequences<1>(&low, &front.kept);
    }
    store(scratch + front.out, low);
    front.out += LANES;
}

// One step of the back chain, the mirror image of front_step.
template <bool SKIP_ORDERED>
AVX2_TARGET inline void back_step(const Value* values, Value* scratch, Back& back)
{
    const Value left_tail = values[back.left - 1];
    const Value right_tail = values[back.right - 1];
    const auto take_left = static_cast<Index>(left_tail > right_tail);
    const Index from = back.right + take_left * (back.left - back.right) - LANES;
    const Value other_tail = take_left != 0 ? right_tail : left_tail;
    back.left -= take_left * LANES;
    back.right -= (1 - take_left) * LANES;
    back.out -= LANES;
    Vector high = load(values + from);
    const Value block_first = values[from];
    const Value kept_last = _mm256_extract_epi32(back.kept, LANES - 1);
    if (!SKIP_ORDERED || block_first < other_tail || block_first < kept_last) {
        merge_sequences<1>(&back.kept, &high);
    }
    store(scratch + back.out, high);
}

// How many steps each chain can surely take: each step moves one of its runs on by 8, so
// as many as the shorter rest of its runs holds vectors, and no more than fit before the
// middle of the output.
inline Index front_steps(const Front& front, Index left_count, Index count, Index half)
{
    const Index left_rest = left_count - front.left;
    const Index right_rest = count - front.right;
    const Index room = half - front.out;
    const Index least = left_rest < right_rest ? left_rest : right_rest;
    return (least < room ? least : room) / LANES;
}

inline Index back_steps(const Back& back, Index left_count, Index count, Index half)
{
    const Index left_rest = back.left;
    const Index right_rest = back.right - left_count;
    const Index room = back.out - (count - half);
    const Index least = left_rest < right_rest ? left_rest : right_rest;
    return (least < room ? least : room) / LANES;
}

template <bool SKIP_ORDERED>
AVX2_TARGET void merge_streamed(const Value* values, Value* scratch, Index left_count, Index count)
{
    const Index half = count / 2;

    // The first 8 of the merge are among the first 8 of each run; the last 8 among the
    // last 8 of each.
    Vector first = load(values);
    Front front{LANES, left_count + LANES, LANES, load(values + left_count)};
    merge_sequences<1>(&first, &front.kept);
    store(scratch, first);
    Vector last = load(values + count - LANES);
    Back back{left_count - LANES, count - LANES, count - LANES, load(values + left_count - LANES)};
    merge_sequences<1>(&back.kept, &last);
    store(scratch + back.out, last);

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
            front_step<SKIP_ORDERED>(values, scratch, front);
            back_step<SKIP_ORDERED>(values, scratch, back);
        }
    }
    for (Index f = front_steps(front, left_count, count, half); f > 0;
         f = front_steps(front, left_count, count, half)) {
        for (; f > 0; --f) {
            front_step<SKIP_ORDERED>(values, scratch, front);
        }
    }
    for (Index b = back_steps(back, left_count, count, half); b > 0;
         b = back_steps(back, left_count, count, half)) {
        for (; b > 0; --b) {
            back_step<SKIP_ORDERED>(values, scratch, back);
        }
    }

    // scratch[0 .. front.out) and scratch[back.out .. count) are done; the elements
    // between come from the runs between the two chains' split points.
    const Value* right = values + left_count;
    const Index right_count = count - left_count;
    const Index first_left = split_point(values, left_count, right, right_count, front.out);
    const Index last_left = split_point(values, left_count, right, right_count, back.out);
    const Value* const middle_left = values + first_left;
    const Index middle_left_count = last_left - first_left;
    const Value* const middle_right = right + (front.out - first_left);
    const Index middle_right_count = (back.out - last_left) - (front.out - first_left);
    Value* const out = scratch + front.out;
    // A chain stops within 8 of the middle of the output unless one of its runs runs out
    // first, so the middle is nearly always under 16 elements; one by one it is merged
    // only if the stopping points ever left more than fits the registers.
    if (!merge_small(middle_left, middle_left_count, middle_right, middle_right_count, out)) {
        merge_one_by_one(middle_left, middle_left_count, middle_right, middle_right_count, out);
    }
}

// The first element of the ascending first .. end for which `before` is false. The
// search runs out from `first` in doubling steps, then halves what is left without a
// branch on the comparisons: the strays of nearly sorted input lie close together.
template <typename Before>
const Value* gallop(const Value* first, const Value* end, Before before)
{
    const Index count = end - first;
    Index bound = 1;
    while (bound <= count && before(first[bound - 1])) {
        bound *= 2;
    }
    const Value* base = first + bound / 2;
    Index length = (bound < count ? bound : count + 1) - 1 - bound / 2;
    while (length > 1) {
        const Index half = length / 2;
        base += before(base[half - 1]) ? half : 0;
        length -= half;
    }
    return base + (length == 1 && before(*base) ? 1 : 0);
}

// Merges a long run with a few elements of another: each of the few is placed by binary
// search, and the stretches of the long run between them are moved whole. On equal
// values the left run's elements come first.
void merge_sparse(const Value* left, Index left_count, const Value* right, Index right_count,
                  Value* out)
{
    const auto move = [&out](const Value* from, Index count) {
        copy_values(out, from, count);
        out += count;
    };
    if (right_count <= left_count) {
        const Value* next = left;
        const Value* const end = left + left_count;
        for (Index j = 0; j < right_count; ++j) {
            const Value* const place =
                gallop(next, end, [&](Value element) { return element <= right[j]; });
            move(next, place - next);
            *out++ = right[j];
            next = place;
        }
        move(next, end - next);
    } else {
        const Value* next = right;
        const Value* const end = right + right_count;
        for (Index i = 0; i < left_count; ++i) {
            const Value* const place =
                gallop(next, end, [&](Value element) { return element < left[i]; });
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

AVX2_TARGET void merge_halves(const Value* values, Value* scratch, Index left_count, Index count)
{
    const Index right_count = count - left_count;
    // Halves of up to REGISTER_MERGE elements fit the registers.
    if (merge_small(values, left_count, values + left_count, right_count, scratch)) {
        return;
    }
    // Where the first half of the output ends in each run. In nearly sorted input most of
    // each half comes from one run, the strays of the other run being few.
    const Value* right = values + left_count;
    const Index half = count / 2;
    const Index front_left = split_point(values, left_count, right, right_count, half);
    const Index front_right = half - front_left;
    if (sparse(front_left, front_right) &&
        sparse(left_count - front_left, right_count - front_right)) {
        merge_sparse(values, front_left, right, front_right, scratch);
        merge_sparse(values + front_left, left_count - front_left, right + front_right,
                     right_count - front_right, scratch + half);
    } else if (values[left_count / 2] == values[left_count / 2 + LANES - 1]) {
        // Eight equal elements in a row: a sign of few distinct values, whose long
        // stretches are worth looking for.
        merge_streamed<true>(values, scratch, left_count, count);
    } else {
        merge_streamed<false>(values, scratch, left_count, count);
    }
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

constexpr MergeKernel AVX2_KERNEL{"avx2", SHORT_RANGE, sort_short, merge_halves};

}  // namespace

const MergeKernel* avx2_kernel()
{
    static const bool supported = avx2_supported();
    return supported ? &AVX2_KERNEL : nullptr;
}

#else

const MergeKernel* avx2_kernel() { return nullptr; }

#endif

}  // namespace merge_sort_detail
