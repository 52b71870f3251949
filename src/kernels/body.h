#ifndef SRC_KERNELS_BODY_H
#define SRC_KERNELS_BODY_H

// The vector kernels, written once over an instruction set's operations. A kernel's file
// (kernels/avx2.cpp, kernels/neon.cpp) includes this inside its unnamed
// namespace, after the standard headers and <kernels/contract.h>, having defined:
//
//   KERNEL_TARGET        put on every function here: the instruction set's target
//                        attribute, where the build's flags do not already enable it;
//   KERNEL_INLINE        the same, and inline by force: the networks' vectors must stay in
//                        registers, which a call would send through memory;
//   ISA_NAME             the kernels' name ("avx2", "neon");
//   REGISTER_MERGE_VECTORS, SPARSE, step_vectors<T>() and one_by_one<T>(): tuning,
//                        explained there;
//   Lanes<T>             for each type of detail/number_entries.h, its vector and operations:
//     Vector, Mask, LANES             the register, a lane-wise compare's result, elements
//                                     a register holds
//     load, store                     LANES elements, at any alignment
//     load_partial(from, count, pad)  the first count (0 to LANES) elements at `from`,
//                                     reading no others, the lanes after them from pad
//     store_partial(to, v, count)     the first count lanes of v, writing nothing else
//     set(value), first(v)            every lane set to value; lane 0's element
//     min, max, greater               lane by lane; greater gives a Mask
//     either(mask, mask), none(mask)  the or of two masks; whether no lane is set
//     reverse(v)                      the elements in the opposite order
//     split<D>(a, b), join<D>(a, b)   split regroups the lanes of two registers so that
//                                     each element at distance D from its partner in the
//                                     same register (D = LANES / 2 .. 1, a power of two)
//                                     faces it, lane by lane, from the other register, the
//                                     earlier of the two in a; join puts them back
//     transpose(r0 .. r[LANES - 1])   rows into columns: afterwards each register holds one
//                                     lane of every register, in the registers' order
//     swap<D>(v), upper<D>(a, b)      only where one_by_one<T>(): element i replaced by
//                                     element i ^ D; the elements whose index has bit D set
//                                     from b, the others from a
//     MASKED, min_upper<D>(s, a, b),  whether the lanes have the next two; s with the lanes
//       max_upper<D>(s, a, b)         whose index has bit D set replaced by the min (max)
//                                     of a and b
//   and for float and double, Bits (the integer type of the same width), bits(v) (the
//   register's bytes as Lanes<Bits>'s vector), with bit_and and equal on Lanes<Bits>.
//
// Vectors are passed by value, or by reference to the caller's own variables in functions
// forced inline; never kept in arrays or structs, which compilers may keep in memory.
//
// The kernels' tricks:
// - a merge is a network of lane-wise min and max, the same steps whatever the data: no
//   branch depends on how the elements compare. Where equal keys cannot be told apart
//   (integers; floating point without NaNs and without zeros of both signs, which `exact`
//   checks), such a network gives exactly the bytes of a stable merge;
// - descending is the same networks with min and max swapped and the padding the lowest
//   value instead of the highest;
// - two sorted sequences are merged by a bitonic network: the second reversed, the
//   lane-wise min and max give the earlier and the later half, each bitonic (rising, then
//   falling, or the other way), which compare-exchanges at halving distances sort. The
//   distances within a register are done either on two registers at once, their lanes
//   regrouped so that each step is one min and one max, or on each register on its own
//   against a shuffled copy of itself (one_by_one<T>() chooses);
// - short ranges are sorted in eight registers: each column (a lane across the eight)
//   sorted by a sorting network of min and max, the columns made rows by a transpose, and
//   the rows merged; merges of up to REGISTER_MERGE_VECTORS registers a run are done in
//   registers. Missing lanes are padded with a value that sorts after every element and is
//   never stored;
// - longer merges stream a block of a few registers a step through such a network,
//   carrying its later half into the next step; the next block comes from the run whose
//   next element comes first, picked by arithmetic rather than a branch. They run from both
//   ends at once: two independent chains. The few elements where the chains stop are
//   merged in registers, from split points found by binary search;
// - a merge whose halves come almost all from one run each (nearly sorted input) places
//   the few strays by galloping search and moves the stretches between them whole; with
//   long stretches of equal values, the stream stores ordered blocks without the network.

// ---- A type in an order ----------------------------------------------------------------

// The value after which nothing sorts ascending: infinity for floating point (the values
// hold no NaN when a network sorts them), the largest value otherwise.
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
    using L = Lanes<T>;
    using Value = T;
    using Vector = typename L::Vector;
    using Mask = typename L::Mask;
    static constexpr Order ORDER = ORDER_;
    static constexpr bool ASCENDING = ORDER == Order::ascending;
    static constexpr Index LANES = L::LANES;
    // Registers, and elements, a side of a step of the streamed merge.
    static constexpr int STEP = step_vectors<T>();
    static constexpr Index BLOCK = STEP * LANES;
    // Pads the lanes past the end of a run: it sorts after every element, and ties with a
    // real element of that value cannot be told apart.
    static constexpr T PAD = ASCENDING ? highest<T>() : lowest<T>();

    // Lane by lane, the one of a and b that comes first in the order, and the one after.
    KERNEL_INLINE static Vector first_of(Vector a, Vector b)
    {
        return ASCENDING ? L::min(a, b) : L::max(a, b);
    }
    KERNEL_INLINE static Vector last_of(Vector a, Vector b)
    {
        return ASCENDING ? L::max(a, b) : L::min(a, b);
    }
    // Set in the lanes where a comes strictly after b.
    KERNEL_INLINE static Mask after(Vector a, Vector b)
    {
        return ASCENDING ? L::greater(a, b) : L::greater(b, a);
    }
    // Each lane of v against its partner's (v with element i replaced by element i ^ D):
    // the one that comes first where the index has the bit D clear, the other where it is
    // set. Where the lanes have MASKED operations, the second of min and max is made only
    // in the lanes that keep it (one instruction fewer than a blend after both).
    template <int D>
    KERNEL_INLINE static Vector keep_in_order(Vector v, Vector partner)
    {
        if constexpr (L::MASKED) {
            return ASCENDING ? L::template max_upper<D>(L::min(v, partner), v, partner)
                             : L::template min_upper<D>(L::max(v, partner), v, partner);
        } else {
            return L::template upper<D>(first_of(v, partner), last_of(v, partner));
        }
    }
    KERNEL_INLINE static Vector pad() { return L::set(PAD); }
    KERNEL_INLINE static T last(Vector v) { return L::first(L::reverse(v)); }
    // The scalar comparisons (of the streamed merge's next elements, the split search, the
    // sparse merge). Floating point is compared as integers: the bits, the magnitude bits
    // flipped where the sign is set, order as signed integers exactly as the values do
    // where the networks are exact (no NaN, zeros of one sign). A float compare's result
    // reaches an integer register several cycles after an integer compare's, and the
    // streamed merge waits for it on every step: floats sort 15 to 20% faster so.
    static bool before(T a, T b)
    {
        if constexpr (std::is_floating_point_v<T>) {
            using Bits = std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>;
            constexpr Bits MAGNITUDE = std::numeric_limits<Bits>::max();
            constexpr int SIGN = static_cast<int>(sizeof(T)) * 8 - 1;
            Bits x = 0;
            Bits y = 0;
            std::memcpy(&x, &a, sizeof x);
            std::memcpy(&y, &b, sizeof y);
            x ^= (x >> SIGN) & MAGNITUDE;
            y ^= (y >> SIGN) & MAGNITUDE;
            return merge_sort_detail::before<ORDER>(x, y);
        } else {
            return merge_sort_detail::before<ORDER>(a, b);
        }
    }
};

// ---- Networks --------------------------------------------------------------------------

// A compare-exchange in every lane: a keeps the one that comes first, b the other.
template <typename O>
KERNEL_INLINE void exchange(typename O::Vector& a, typename O::Vector& b)
{
    const typename O::Vector first = O::first_of(a, b);
    b = O::last_of(a, b);
    a = first;
}

// Sorts two registers that each hold a bitonic sequence, both at once: at each distance
// from half a register down to 1, every element is exchanged with its partner, the two
// registers' lanes regrouped so that partners face each other.
template <typename O, int DISTANCE = O::LANES / 2>
KERNEL_INLINE void sort_bitonic_lanes(typename O::Vector& a, typename O::Vector& b)
{
    O::template split<DISTANCE>(a, b);
    exchange<O>(a, b);
    O::template join<DISTANCE>(a, b);
    if constexpr (DISTANCE > 1) {
        sort_bitonic_lanes<O, DISTANCE / 2>(a, b);
    }
}

// Sorts one register holding a bitonic sequence, on its own: the latency of one step is
// a shuffle, a min or max and a blend.
template <typename O, int DISTANCE = O::LANES / 2>
KERNEL_INLINE typename O::Vector sort_bitonic_one(typename O::Vector v)
{
    const typename O::Vector partner = O::template swap<DISTANCE>(v);
    v = O::template keep_in_order<DISTANCE>(v, partner);
    if constexpr (DISTANCE > 1) {
        v = sort_bitonic_one<O, DISTANCE / 2>(v);
    }
    return v;
}

// Sequences of 1, 2, 4 or 8 registers, in order across them, are passed as the registers
// themselves, the first first.

// Sorts a bitonic sequence: compare-exchanges between registers at halving distances,
// then within the registers, two at a time.
template <typename O, typename V>
KERNEL_INLINE void sort_bitonic(V& a0, V& a1)
{
    exchange<O>(a0, a1);
    if constexpr (one_by_one<typename O::Value>()) {
        a0 = sort_bitonic_one<O>(a0);
        a1 = sort_bitonic_one<O>(a1);
    } else {
        sort_bitonic_lanes<O>(a0, a1);
    }
}

template <typename O, typename V>
KERNEL_INLINE void sort_bitonic(V& a0, V& a1, V& a2, V& a3)
{
    exchange<O>(a0, a2);
    exchange<O>(a1, a3);
    sort_bitonic<O>(a0, a1);
    sort_bitonic<O>(a2, a3);
}

template <typename O, typename V>
KERNEL_INLINE void sort_bitonic(V& a0, V& a1, V& a2, V& a3, V& a4, V& a5, V& a6, V& a7)
{
    exchange<O>(a0, a4);
    exchange<O>(a1, a5);
    exchange<O>(a2, a6);
    exchange<O>(a3, a7);
    sort_bitonic<O>(a0, a1, a2, a3);
    sort_bitonic<O>(a4, a5, a6, a7);
}

// The registers x and y exchanged and each reversed: applied from the outside in, a
// sequence reversed.
template <typename O, typename V>
KERNEL_INLINE void reverse_pair(V& x, V& y)
{
    const V t = O::reverse(x);
    x = O::reverse(y);
    y = t;
}

// Merges two sorted sequences: afterwards the a's hold the first half of their elements
// and the b's the later half, each in order. Against the b's reversed, lane by lane,
// first_of takes the first half and last_of the later, each bitonic.
template <typename O, typename V>
KERNEL_INLINE void merge(V& a, V& b)
{
    b = O::reverse(b);
    exchange<O>(a, b);
    if constexpr (one_by_one<typename O::Value>()) {
        a = sort_bitonic_one<O>(a);
        b = sort_bitonic_one<O>(b);
    } else {
        sort_bitonic_lanes<O>(a, b);
    }
}

template <typename O, typename V>
KERNEL_INLINE void merge(V& a0, V& a1, V& b0, V& b1)
{
    reverse_pair<O>(b0, b1);
    exchange<O>(a0, b0);
    exchange<O>(a1, b1);
    sort_bitonic<O>(a0, a1);
    sort_bitonic<O>(b0, b1);
}

template <typename O, typename V>
KERNEL_INLINE void merge(V& a0, V& a1, V& a2, V& a3, V& b0, V& b1, V& b2, V& b3)
{
    reverse_pair<O>(b0, b3);
    reverse_pair<O>(b1, b2);
    exchange<O>(a0, b0);
    exchange<O>(a1, b1);
    exchange<O>(a2, b2);
    exchange<O>(a3, b3);
    sort_bitonic<O>(a0, a1, a2, a3);
    sort_bitonic<O>(b0, b1, b2, b3);
}

template <typename O, typename V>
KERNEL_INLINE void merge(V& a0, V& a1, V& a2, V& a3, V& a4, V& a5, V& a6, V& a7, V& b0, V& b1,
                         V& b2, V& b3, V& b4, V& b5, V& b6, V& b7)
{
    reverse_pair<O>(b0, b7);
    reverse_pair<O>(b1, b6);
    reverse_pair<O>(b2, b5);
    reverse_pair<O>(b3, b4);
    exchange<O>(a0, b0);
    exchange<O>(a1, b1);
    exchange<O>(a2, b2);
    exchange<O>(a3, b3);
    exchange<O>(a4, b4);
    exchange<O>(a5, b5);
    exchange<O>(a6, b6);
    exchange<O>(a7, b7);
    sort_bitonic<O>(a0, a1, a2, a3, a4, a5, a6, a7);
    sort_bitonic<O>(b0, b1, b2, b3, b4, b5, b6, b7);
}

// ---- Loads and stores ----------------------------------------------------------------

// The register of from[at .. at + LANES), of a run of count elements: padded past its end,
// reading no element past it.
template <typename O>
KERNEL_INLINE typename O::Vector load_row(const typename O::Value* from, Index count, Index at)
{
    if (at + O::LANES <= count) {
        return O::load(from + at);
    }
    if (at < count) {
        return O::load_partial(from + at, count - at, O::pad());
    }
    return O::pad();
}

// Loads registers with the elements of a run of count elements, from 0 on, padded past
// its end.
template <typename O, typename... Vectors>
KERNEL_INLINE void load_rows(const typename O::Value* from, Index count, Vectors&... rows)
{
    Index at = 0;
    ((rows = load_row<O>(from, count, at), at += O::LANES), ...);
}

// The register of to[at .. at + LANES), stored as far as the first count elements go;
// at moves on to the next register's place.
template <typename O>
KERNEL_INLINE void store_row(typename O::Value* to, typename O::Vector v, Index count, Index& at)
{
    if (at + O::LANES <= count) {
        O::store(to + at, v);
    } else if (at < count) {
        O::store_partial(to + at, v, count - at);
    }
    at += O::LANES;
}

// Registers holding the elements from 0 on, stored as far as the first count go.
template <typename O, typename... Vectors>
KERNEL_INLINE void store_rows(typename O::Value* to, Index count, Vectors... rows)
{
    Index at = 0;
    (store_row<O>(to, rows, count, at), ...);
}

// ---- Short ranges --------------------------------------------------------------------

// The short range's registers (short_rows<T>(), 8 or 16), which the sort fills: the short
// range is its rows times its lanes.

// Each column (a lane across the registers) sorted by the optimal network for eight: 19
// compare-exchanges in six rounds.
template <typename O, typename V>
KERNEL_INLINE void sort_columns(V& r0, V& r1, V& r2, V& r3, V& r4, V& r5, V& r6, V& r7)
{
    exchange<O>(r0, r2);
    exchange<O>(r1, r3);
    exchange<O>(r4, r6);
    exchange<O>(r5, r7);
    exchange<O>(r0, r4);
    exchange<O>(r1, r5);
    exchange<O>(r2, r6);
    exchange<O>(r3, r7);
    exchange<O>(r0, r1);
    exchange<O>(r2, r3);
    exchange<O>(r4, r5);
    exchange<O>(r6, r7);
    exchange<O>(r2, r4);
    exchange<O>(r3, r5);
    exchange<O>(r1, r4);
    exchange<O>(r3, r6);
    exchange<O>(r1, r2);
    exchange<O>(r3, r4);
    exchange<O>(r5, r6);
}

// Each column of eight registers, bitonic across them, sorted: compare-exchanges at
// distances 4, 2 and 1 between the registers.
template <typename O, typename V>
KERNEL_INLINE void sort_bitonic_columns(V& r0, V& r1, V& r2, V& r3, V& r4, V& r5, V& r6, V& r7)
{
    exchange<O>(r0, r4);
    exchange<O>(r1, r5);
    exchange<O>(r2, r6);
    exchange<O>(r3, r7);
    exchange<O>(r0, r2);
    exchange<O>(r1, r3);
    exchange<O>(r4, r6);
    exchange<O>(r5, r7);
    exchange<O>(r0, r1);
    exchange<O>(r2, r3);
    exchange<O>(r4, r5);
    exchange<O>(r6, r7);
}

// Each column of sixteen registers sorted: the columns of each eight sorted, then merged
// column by column (the second eight taken in reverse, which makes each column bitonic).
template <typename O, typename V>
KERNEL_INLINE void sort_sixteen_columns(V& r0, V& r1, V& r2, V& r3, V& r4, V& r5, V& r6, V& r7,
                                        V& r8, V& r9, V& r10, V& r11, V& r12, V& r13, V& r14,
                                        V& r15)
{
    sort_columns<O>(r0, r1, r2, r3, r4, r5, r6, r7);
    sort_columns<O>(r8, r9, r10, r11, r12, r13, r14, r15);
    exchange<O>(r0, r15);
    exchange<O>(r1, r14);
    exchange<O>(r2, r13);
    exchange<O>(r3, r12);
    exchange<O>(r4, r11);
    exchange<O>(r5, r10);
    exchange<O>(r6, r9);
    exchange<O>(r7, r8);
    sort_bitonic_columns<O>(r0, r1, r2, r3, r4, r5, r6, r7);
    sort_bitonic_columns<O>(r8, r9, r10, r11, r12, r13, r14, r15);
}

// Sixteen registers, their columns sorted, made one sorted run. With sixteen lanes each
// column becomes a register; with eight each becomes two, the transposes of the upper
// eight rows holding the second halves, and the runs are then of two registers each.
template <typename O, typename V>
KERNEL_INLINE void merge_sixteen_columns(typename O::Value* out, Index count, V& r0, V& r1, V& r2,
                                         V& r3, V& r4, V& r5, V& r6, V& r7, V& r8, V& r9, V& r10,
                                         V& r11, V& r12, V& r13, V& r14, V& r15)
{
    if constexpr (O::LANES == 16) {
        O::transpose(r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15);
        merge<O>(r0, r1);
        merge<O>(r2, r3);
        merge<O>(r4, r5);
        merge<O>(r6, r7);
        merge<O>(r8, r9);
        merge<O>(r10, r11);
        merge<O>(r12, r13);
        merge<O>(r14, r15);
        merge<O>(r0, r1, r2, r3);
        merge<O>(r4, r5, r6, r7);
        merge<O>(r8, r9, r10, r11);
        merge<O>(r12, r13, r14, r15);
        merge<O>(r0, r1, r2, r3, r4, r5, r6, r7);
        merge<O>(r8, r9, r10, r11, r12, r13, r14, r15);
        merge<O>(r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14, r15);
        store_rows<O>(out, count, r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14,
                      r15);
    } else {
        static_assert(O::LANES == 8, "sixteen rows of 8 or 16 elements");
        O::transpose(r0, r1, r2, r3, r4, r5, r6, r7);
        O::transpose(r8, r9, r10, r11, r12, r13, r14, r15);
        merge<O>(r0, r8, r1, r9);
        merge<O>(r2, r10, r3, r11);
        merge<O>(r4, r12, r5, r13);
        merge<O>(r6, r14, r7, r15);
        merge<O>(r0, r8, r1, r9, r2, r10, r3, r11);
        merge<O>(r4, r12, r5, r13, r6, r14, r7, r15);
        merge<O>(r0, r8, r1, r9, r2, r10, r3, r11, r4, r12, r5, r13, r6, r14, r7, r15);
        store_rows<O>(out, count, r0, r8, r1, r9, r2, r10, r3, r11, r4, r12, r5, r13, r6, r14, r7,
                      r15);
    }
}

template <typename O>
KERNEL_TARGET void sort_short(typename O::Value* values, typename O::Value* scratch, Index count,
                              typename O::Value* out)
{
    using V = typename O::Vector;
    constexpr Index LANES = O::LANES;
    // Ranges already in order are common in ordered input and cost only a look and a
    // copy. The look compares each element with the next, a register at a time; the lanes
    // past the end are PAD in both and compare as in order.
    const Index pairs = count - 1;
    typename O::Mask out_of_order = O::after(O::pad(), O::pad());
    Index i = 0;
    for (; i + LANES <= pairs; i += LANES) {
        out_of_order =
            O::either(out_of_order, O::after(O::load(values + i), O::load(values + i + 1)));
    }
    out_of_order =
        O::either(out_of_order, O::after(O::load_partial(values + i, pairs - i, O::pad()),
                                         O::load_partial(values + i + 1, pairs - i, O::pad())));
    if (O::none(out_of_order)) {
        if (out == scratch) {
            copy_values(scratch, values, count);
        }
        return;
    }

    if constexpr (short_rows<typename O::Value>() == 16) {
        V r0;
        V r1;
        V r2;
        V r3;
        V r4;
        V r5;
        V r6;
        V r7;
        V r8;
        V r9;
        V r10;
        V r11;
        V r12;
        V r13;
        V r14;
        V r15;
        load_rows<O>(values, count, r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14,
                     r15);
        sort_sixteen_columns<O>(r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12, r13, r14,
                                r15);
        merge_sixteen_columns<O>(out, count, r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10, r11, r12,
                                 r13, r14, r15);
    } else {
        V r0;
        V r1;
        V r2;
        V r3;
        V r4;
        V r5;
        V r6;
        V r7;
        load_rows<O>(values, count, r0, r1, r2, r3, r4, r5, r6, r7);
        sort_columns<O>(r0, r1, r2, r3, r4, r5, r6, r7);
        // The columns made registers, then merged into one sorted run: each column is a run
        // of one register (8 lanes), two (4 lanes: the upper rows' transpose holds each
        // column's second half) or four (2 lanes).
        if constexpr (LANES == 8) {
            O::transpose(r0, r1, r2, r3, r4, r5, r6, r7);
            merge<O>(r0, r1);
            merge<O>(r2, r3);
            merge<O>(r4, r5);
            merge<O>(r6, r7);
            merge<O>(r0, r1, r2, r3);
            merge<O>(r4, r5, r6, r7);
            merge<O>(r0, r1, r2, r3, r4, r5, r6, r7);
            store_rows<O>(out, count, r0, r1, r2, r3, r4, r5, r6, r7);
        } else if constexpr (LANES == 4) {
            O::transpose(r0, r1, r2, r3);
            O::transpose(r4, r5, r6, r7);
            merge<O>(r0, r4, r1, r5);
            merge<O>(r2, r6, r3, r7);
            merge<O>(r0, r4, r1, r5, r2, r6, r3, r7);
            store_rows<O>(out, count, r0, r4, r1, r5, r2, r6, r3, r7);
        } else {
            static_assert(LANES == 2, "eight rows of 2, 4 or 8 elements");
            O::transpose(r0, r1);
            O::transpose(r2, r3);
            O::transpose(r4, r5);
            O::transpose(r6, r7);
            merge<O>(r0, r2, r4, r6, r1, r3, r5, r7);
            store_rows<O>(out, count, r0, r2, r4, r6, r1, r3, r5, r7);
        }
    }
}

// ---- Merges in registers ---------------------------------------------------------------

// Merges two runs in registers, with as few registers as the longer run needs, when it
// holds at most REGISTER_MERGE_VECTORS; returns false, doing nothing, when it is longer.
// Each run is padded after its end; the padding sorts to the end, past what is stored.
template <typename O>
KERNEL_TARGET bool merge_small(const typename O::Value* left, Index left_count,
                               const typename O::Value* right, Index right_count,
                               typename O::Value* out)
{
    using V = typename O::Vector;
    constexpr Index L = O::LANES;
    const Index longer = left_count > right_count ? left_count : right_count;
    const Index count = left_count + right_count;
    V a0;
    V a1;
    V a2;
    V a3;
    V a4;
    V a5;
    V a6;
    V a7;
    V b0;
    V b1;
    V b2;
    V b3;
    V b4;
    V b5;
    V b6;
    V b7;
    if (longer <= L) {
        load_rows<O>(left, left_count, a0);
        load_rows<O>(right, right_count, b0);
        merge<O>(a0, b0);
        store_rows<O>(out, count, a0, b0);
    } else if (longer <= 2 * L) {
        load_rows<O>(left, left_count, a0, a1);
        load_rows<O>(right, right_count, b0, b1);
        merge<O>(a0, a1, b0, b1);
        store_rows<O>(out, count, a0, a1, b0, b1);
    } else if (longer <= 4 * L) {
        load_rows<O>(left, left_count, a0, a1, a2, a3);
        load_rows<O>(right, right_count, b0, b1, b2, b3);
        merge<O>(a0, a1, a2, a3, b0, b1, b2, b3);
        store_rows<O>(out, count, a0, a1, a2, a3, b0, b1, b2, b3);
    } else if (REGISTER_MERGE_VECTORS >= 8 && longer <= 8 * L) {
        load_rows<O>(left, left_count, a0, a1, a2, a3, a4, a5, a6, a7);
        load_rows<O>(right, right_count, b0, b1, b2, b3, b4, b5, b6, b7);
        merge<O>(a0, a1, a2, a3, a4, a5, a6, a7, b0, b1, b2, b3, b4, b5, b6, b7);
        store_rows<O>(out, count, a0, a1, a2, a3, a4, a5, a6, a7, b0, b1, b2, b3, b4, b5, b6, b7);
    } else {
        return false;
    }
    return true;
}

// How many of the first k elements of the merge of left[0 .. left_count) and
// right[0 .. right_count) come from the left run: the library's split search
// (detail/plain_merges.h), by the kernels' own comparison.
template <typename O>
Index split_point(const typename O::Value* left, Index left_count, const typename O::Value* right,
                  Index right_count, Index k)
{
    using T = typename O::Value;
    return msort::detail::split_point(left, left_count, right, right_count, k,
                                      [](T a, T b) { return O::before(a, b); });
}

// ---- The streamed merge ----------------------------------------------------------------
//
// A comparison's 0 or 1, which the compiler must then treat as any number: the choice of
// the next block is arithmetic on it, and clang would turn that back into a select, and
// the select into a branch (its AVX2 double sort took 15% longer so). GCC makes it a
// conditional move as it is.
inline Index as_number(bool bit)
{
    auto number = static_cast<Index>(bit);
#if defined(__clang__)
    __asm__("" : "+r"(number));
#endif
    return number;
}
//
// The front chain keeps the last BLOCK elements it has loaded but not stored, in STEP
// registers k0 .. (the others unused): each step loads the next BLOCK of one run, merges
// them with the kept ones, stores the first half and keeps the later one. Taking the next
// BLOCK from the run whose next element comes first makes every stored element come no
// later than every element not yet stored, so the stored ones are exactly the first of the
// merge, in order. The back chain is the mirror image: it keeps the first BLOCK, and takes
// from the run whose next element, going down, comes later.

template <typename O, typename V>
KERNEL_INLINE void load_block(const typename O::Value* from, V& x0, V& x1, V& x2, V& x3)
{
    x0 = O::load(from);
    if constexpr (O::STEP >= 2) {
        x1 = O::load(from + O::LANES);
    }
    if constexpr (O::STEP == 4) {
        x2 = O::load(from + 2 * O::LANES);
        x3 = O::load(from + 3 * O::LANES);
    }
}

template <typename O, typename V>
KERNEL_INLINE void store_block(typename O::Value* to, V x0, V x1, V x2, V x3)
{
    O::store(to, x0);
    if constexpr (O::STEP >= 2) {
        O::store(to + O::LANES, x1);
    }
    if constexpr (O::STEP == 4) {
        O::store(to + 2 * O::LANES, x2);
        O::store(to + 3 * O::LANES, x3);
    }
}

template <typename O, typename V>
KERNEL_INLINE void merge_blocks(V& a0, V& a1, V& a2, V& a3, V& b0, V& b1, V& b2, V& b3)
{
    static_assert(O::STEP == 1 || O::STEP == 2 || O::STEP == 4, "a block of 1, 2 or 4 registers");
    if constexpr (O::STEP == 1) {
        merge<O>(a0, b0);
    } else if constexpr (O::STEP == 2) {
        merge<O>(a0, a1, b0, b1);
    } else {
        merge<O>(a0, a1, a2, a3, b0, b1, b2, b3);
    }
}

// The last register of a block.
template <typename O, typename V>
KERNEL_INLINE V last_of_block(V x0, V x1, V x3)
{
    if constexpr (O::STEP == 1) {
        return x0;
    } else if constexpr (O::STEP == 2) {
        return x1;
    } else {
        return x3;
    }
}

// One step of the front chain, which has loaded values[0 .. left) and
// values[left_count .. right) and stored scratch[0 .. out). With SKIP_ORDERED, when the
// next BLOCK of the chosen run all come before the other run's next element and before
// everything kept, they are the next BLOCK of the merge as they stand: stored with no
// network. Long stretches of equal values take that way often; on random input the look
// costs more than it saves.
template <typename O, bool SKIP_ORDERED, typename V>
KERNEL_INLINE void front_step(const typename O::Value* values, typename O::Value* scratch,
                              Index& left, Index& right, Index& out, V& k0, V& k1, V& k2, V& k3)
{
    using T = typename O::Value;
    const T left_head = values[left];
    const T right_head = values[right];
    // The choice is made by arithmetic on the comparison's 0 or 1: compilers turn a
    // conditional expression here into a branch, mispredicted half the time on random
    // input.
    const Index take_left = as_number(!O::before(right_head, left_head));
    const Index from = right + take_left * (left - right);
    const T other_head = take_left != 0 ? right_head : left_head;
    left += take_left * O::BLOCK;
    right += (1 - take_left) * O::BLOCK;
    V n0 = k0;
    V n1 = k1;
    V n2 = k2;
    V n3 = k3;
    load_block<O>(values + from, n0, n1, n2, n3);
    const T block_last = values[from + O::BLOCK - 1];
    if (!SKIP_ORDERED || O::before(other_head, block_last) || O::before(O::first(k0), block_last)) {
        // The new block is the one reversed, off the chain that the kept registers form;
        // then the halves change places: the first half is stored, the later one kept.
        merge_blocks<O>(k0, k1, k2, k3, n0, n1, n2, n3);
        std::swap(k0, n0);
        std::swap(k1, n1);
        std::swap(k2, n2);
        std::swap(k3, n3);
    }
    store_block<O>(scratch + out, n0, n1, n2, n3);
    out += O::BLOCK;
}

// One step of the back chain, which has loaded values[left .. left_count) and
// values[right .. count) and stored scratch[out .. count): the mirror image of front_step.
template <typename O, bool SKIP_ORDERED, typename V>
KERNEL_INLINE void back_step(const typename O::Value* values, typename O::Value* scratch,
                             Index& left, Index& right, Index& out, V& k0, V& k1, V& k2, V& k3)
{
    using T = typename O::Value;
    const T left_tail = values[left - 1];
    const T right_tail = values[right - 1];
    const Index take_left = as_number(O::before(right_tail, left_tail));
    const Index from = right + take_left * (left - right) - O::BLOCK;
    const T other_tail = take_left != 0 ? right_tail : left_tail;
    left -= take_left * O::BLOCK;
    right -= (1 - take_left) * O::BLOCK;
    out -= O::BLOCK;
    V n0 = k0;
    V n1 = k1;
    V n2 = k2;
    V n3 = k3;
    load_block<O>(values + from, n0, n1, n2, n3);
    const T block_first = values[from];
    if (!SKIP_ORDERED || O::before(block_first, other_tail) ||
        O::before(block_first, O::last(last_of_block<O>(k0, k1, k3)))) {
        merge_blocks<O>(k0, k1, k2, k3, n0, n1, n2, n3);
    }
    store_block<O>(scratch + out, n0, n1, n2, n3);
}

// How many steps each chain can surely take: each step moves one of its runs on by
// BLOCK, so as many as the shorter rest of its runs holds blocks, and no more than fit
// before the middle of the output.
template <typename O>
Index front_steps(Index left, Index right, Index out, Index left_count, Index count, Index half)
{
    const Index least = left_count - left < count - right ? left_count - left : count - right;
    const Index room = half - out;
    return (least < room ? least : room) / O::BLOCK;
}

template <typename O>
Index back_steps(Index left, Index right, Index out, Index left_count, Index count, Index half)
{
    const Index least = left < right - left_count ? left : right - left_count;
    const Index room = out - (count - half);
    return (least < room ? least : room) / O::BLOCK;
}

// The streamed merge, for halves of more than REGISTER_MERGE_VECTORS registers each (it
// needs at least BLOCK).
template <typename O, bool SKIP_ORDERED>
KERNEL_TARGET void merge_streamed(const typename O::Value* values, typename O::Value* scratch,
                                  Index left_count, Index count)
{
    using T = typename O::Value;
    using V = typename O::Vector;
    constexpr Index BLOCK = O::BLOCK;
    const Index half = count / 2;

    // The first BLOCK of the merge are among the first BLOCK of each run; the last BLOCK
    // among the last BLOCK of each. Registers past STEP are unused.
    V f0 = O::pad();
    V f1 = f0;
    V f2 = f0;
    V f3 = f0;
    V n0 = f0;
    V n1 = f0;
    V n2 = f0;
    V n3 = f0;
    load_block<O>(values, n0, n1, n2, n3);
    load_block<O>(values + left_count, f0, f1, f2, f3);
    merge_blocks<O>(n0, n1, n2, n3, f0, f1, f2, f3);
    store_block<O>(scratch, n0, n1, n2, n3);
    Index front_left = BLOCK;
    Index front_right = left_count + BLOCK;
    Index front_out = BLOCK;
    V b0 = f0;
    V b1 = f0;
    V b2 = f0;
    V b3 = f0;
    load_block<O>(values + left_count - BLOCK, b0, b1, b2, b3);
    load_block<O>(values + count - BLOCK, n0, n1, n2, n3);
    merge_blocks<O>(b0, b1, b2, b3, n0, n1, n2, n3);
    store_block<O>(scratch + count - BLOCK, n0, n1, n2, n3);
    Index back_left = left_count - BLOCK;
    Index back_right = count - BLOCK;
    Index back_out = count - BLOCK;

    // Both chains in step while both can go, then each alone; the counts of sure steps
    // are taken afresh after each stretch.
    const auto front_can = [&] {
        return front_steps<O>(front_left, front_right, front_out, left_count, count, half);
    };
    const auto back_can = [&] {
        return back_steps<O>(back_left, back_right, back_out, left_count, count, half);
    };
    for (Index both = std::min(front_can(), back_can()); both > 0;
         both = std::min(front_can(), back_can())) {
        for (; both > 0; --both) {
            front_step<O, SKIP_ORDERED>(values, scratch, front_left, front_right, front_out, f0, f1,
                                        f2, f3);
            back_step<O, SKIP_ORDERED>(values, scratch, back_left, back_right, back_out, b0, b1, b2,
                                       b3);
        }
    }
    for (Index steps = front_can(); steps > 0; steps = front_can()) {
        for (; steps > 0; --steps) {
            front_step<O, SKIP_ORDERED>(values, scratch, front_left, front_right, front_out, f0, f1,
                                        f2, f3);
        }
    }
    for (Index steps = back_can(); steps > 0; steps = back_can()) {
        for (; steps > 0; --steps) {
            back_step<O, SKIP_ORDERED>(values, scratch, back_left, back_right, back_out, b0, b1, b2,
                                       b3);
        }
    }

    // scratch[0 .. front_out) and scratch[back_out .. count) are done; the elements
    // between come from the runs between the two chains' split points.
    const T* right = values + left_count;
    const Index right_count = count - left_count;
    const Index first_left = split_point<O>(values, left_count, right, right_count, front_out);
    const Index last_left = split_point<O>(values, left_count, right, right_count, back_out);
    const T* const middle_left = values + first_left;
    const Index middle_left_count = last_left - first_left;
    const T* const middle_right = right + (front_out - first_left);
    const Index middle_right_count = (back_out - last_left) - (front_out - first_left);
    T* const out = scratch + front_out;
    // A chain stops within BLOCK of the middle of the output unless one of its runs runs
    // out first, so the middle is nearly always under 2 * BLOCK elements; one by one it is
    // merged only if the stopping points ever left more than fits the registers.
    if (!merge_small<O>(middle_left, middle_left_count, middle_right, middle_right_count, out)) {
        merge_one_by_one<O::ORDER>(middle_left, middle_left_count, middle_right, middle_right_count,
                                   out);
    }
}

// ---- Sparse merges ---------------------------------------------------------------------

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

// Merges a long run with a few elements of another: each of the few is placed by
// galloping search, and the stretches of the long run between them are moved whole. On
// ties the left run's elements come first.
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
KERNEL_TARGET void merge_halves(const typename O::Value* values, typename O::Value* scratch,
                                Index left_count, Index count)
{
    using T = typename O::Value;
    const Index right_count = count - left_count;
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
    } else if (values[left_count / 2] == values[left_count / 2 + O::BLOCK - 1]) {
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
// clear and -0 the sign bit alone. Each register's findings are or-ed together and looked
// at once, at the end.
template <typename Float>
KERNEL_TARGET bool exact(const Float* values, Index count)
{
    using F = Lanes<Float>;
    using Bits = typename F::Bits;
    using B = Lanes<Bits>;
    constexpr Bits MAGNITUDE = std::numeric_limits<Bits>::max();
    constexpr Bits SIGN = std::numeric_limits<Bits>::min();
    constexpr auto INFINITY_BITS =
        static_cast<Bits>(sizeof(Float) == 4 ? 0x7F800000LL : 0x7FF0000000000000LL);
    const typename B::Vector magnitude = B::set(MAGNITUDE);
    const typename B::Vector infinity = B::set(INFINITY_BITS);
    const typename B::Vector zero = B::set(0);
    const typename B::Vector negative_zero = B::set(SIGN);
    typename B::Mask nan = B::greater(zero, zero);
    typename B::Mask positive_zeros = nan;
    typename B::Mask negative_zeros = nan;
    Index i = 0;
    for (; i + F::LANES <= count; i += F::LANES) {
        const typename B::Vector v = F::bits(F::load(values + i));
        nan = B::either(nan, B::greater(B::bit_and(v, magnitude), infinity));
        positive_zeros = B::either(positive_zeros, B::equal(v, zero));
        negative_zeros = B::either(negative_zeros, B::equal(v, negative_zero));
    }
    bool any_nan = !B::none(nan);
    bool any_positive_zero = !B::none(positive_zeros);
    bool any_negative_zero = !B::none(negative_zeros);
    for (; i < count; ++i) {
        Bits v = 0;
        std::memcpy(&v, values + i, sizeof v);
        any_nan |= (v & MAGNITUDE) > INFINITY_BITS;
        any_positive_zero |= v == 0;
        any_negative_zero |= v == SIGN;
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

// The kernel of a type and order.
template <typename T, Order ORDER>
constexpr MergeKernel<T> KERNEL{ISA_NAME, short_rows<T>() * Lanes<T>::LANES,
                                sort_short<Ops<T, ORDER>>, merge_halves<Ops<T, ORDER>>,
                                exact_check<T>()};

template <typename T>
const MergeKernel<T>& kernel_for(Order order)
{
    return order == Order::ascending ? KERNEL<T, Order::ascending> : KERNEL<T, Order::descending>;
}

#endif
