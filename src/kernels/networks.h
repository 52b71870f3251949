// The vector kernels, written once over an instruction set's operations, in two parts:
// this one, the networks and the sort of short ranges, and kernels/merges.h, the merges
// built on them and the kernel, which includes this. An instruction set's file
// (kernels/avx2.cpp, kernels/avx512.cpp, kernels/neon.cpp) includes merges.h inside its
// own namespace, after the standard headers and "paths.h", having defined what follows.
// Neither has an include guard: a header-only build includes every instruction set's
// file into one, and each takes them into its namespace.
//
//   KERNEL_TARGET        put on every function here: the instruction set's target
//                        attribute, where the build's flags do not already enable it;
//   KERNEL_INLINE        the same, and inline by force: the networks' vectors must stay in
//                        registers, which a call would send through memory;
//   step_vectors<T>(), one_by_one<T>(), short_rows<T>(), bucket_min<T>() and
//                        parallel_bucket_min<T>(): tuning, explained there;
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
//   the rows merged; merges of up to 8 registers a run are done in registers. Missing lanes are
//   padded with a value that sorts after every element and is never stored;
// - longer merges stream a block of a few registers a step through such a network,
//   carrying its later half into the next step; the next block comes from the run whose
//   next element comes first, picked by arithmetic rather than a branch. They run from both
//   ends at once: two independent chains. The few elements where the chains stop are
//   merged in registers, from split points found by binary search;
// - a merge whose halves come almost all from one run each (nearly sorted input) places
//   the few strays by galloping search and moves the stretches between them whole; with
//   long stretches of equal values, the stream stores ordered blocks without the network.

// ---- A type in an order ----------------------------------------------------------------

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
    static constexpr T PAD = last_in_order<ORDER, T>();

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
