// The vector kernels' merges, over the networks of kernels/networks.h (which says what an
// instruction set's file defines before it includes this): merges in registers, the
// streamed merge from both ends, the sparse merge for nearly sorted input, the check that
// floating-point values are exact, and KERNEL, the kernel of a type and order (its
// file's object for that type and order instantiates it).

#include "networks.h"

// Runs of up to REGISTER_MERGE_VECTORS registers each are merged whole in registers. A
// half of a merge in which one run supplies at most one element in SPARSE is merged by
// moving stretches of the other run whole. The same on every instruction set so far.
inline constexpr Index REGISTER_MERGE_VECTORS = 8;
inline constexpr Index SPARSE = 32;
static_assert(REGISTER_MERGE_VECTORS == 8, "merge_small's widest case is eight registers a run");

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
    } else if (longer <= REGISTER_MERGE_VECTORS * L) {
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

// ---- Input already in order ------------------------------------------------------------

// The prefix in order (MergeKernel::in_order): each register against the same elements
// one place earlier, four registers' findings or-ed and looked at once; the last elements,
// and the register where the order breaks, one by one.
template <typename O, bool OPPOSITE>
KERNEL_INLINE typename O::Mask breaks(const typename O::Value* at)
{
    // The lanes where at[k] comes before at[k - 1] (OPPOSITE: after it).
    return OPPOSITE ? O::after(O::load(at), O::load(at - 1))
                    : O::after(O::load(at - 1), O::load(at));
}

template <typename O, bool OPPOSITE>
KERNEL_TARGET Index in_order_prefix(const typename O::Value* values, Index count)
{
    constexpr Index LANES = O::LANES;
    Index i = 1;
    for (; i + (4 * LANES) <= count; i += 4 * LANES) {
        const typename O::Mask found = O::either(
            O::either(breaks<O, OPPOSITE>(values + i), breaks<O, OPPOSITE>(values + i + LANES)),
            O::either(breaks<O, OPPOSITE>(values + i + (2 * LANES)),
                      breaks<O, OPPOSITE>(values + i + (3 * LANES))));
        if (!O::none(found)) {
            break;
        }
    }
    for (; i < count; ++i) {
        if (OPPOSITE ? O::before(values[i - 1], values[i]) : O::before(values[i], values[i - 1])) {
            break;
        }
    }
    return i;
}

template <typename O>
KERNEL_TARGET Index in_order(const typename O::Value* values, Index count, bool opposite)
{
    return opposite ? in_order_prefix<O, true>(values, count)
                    : in_order_prefix<O, false>(values, count);
}

// The range (MergeKernel::extremes): the first and the last in order lane by lane, in two
// pairs of registers (two independent chains), then across the lanes.
template <typename O>
KERNEL_TARGET void extremes(const typename O::Value* values, Index count, typename O::Value* first,
                            typename O::Value* last)
{
    using T = typename O::Value;
    constexpr Index LANES = O::LANES;
    T lowest = values[0];
    T highest = values[0];
    Index i = 1;
    if (count >= 2 * LANES) {
        typename O::Vector first_even = O::load(values);
        typename O::Vector first_odd = O::load(values + LANES);
        typename O::Vector last_even = first_even;
        typename O::Vector last_odd = first_odd;
        for (i = 2 * LANES; i + (2 * LANES) <= count; i += 2 * LANES) {
            const typename O::Vector even = O::load(values + i);
            const typename O::Vector odd = O::load(values + i + LANES);
            first_even = O::first_of(first_even, even);
            first_odd = O::first_of(first_odd, odd);
            last_even = O::last_of(last_even, even);
            last_odd = O::last_of(last_odd, odd);
        }
        T lanes[2 * static_cast<std::size_t>(LANES)];
        O::store(lanes, O::first_of(first_even, first_odd));
        O::store(lanes + LANES, O::last_of(last_even, last_odd));
        for (Index k = 0; k < LANES; ++k) {
            lowest = O::before(lanes[k], lowest) ? lanes[k] : lowest;
            highest = O::before(highest, lanes[LANES + k]) ? lanes[LANES + k] : highest;
        }
    }
    for (; i < count; ++i) {
        lowest = O::before(values[i], lowest) ? values[i] : lowest;
        highest = O::before(highest, values[i]) ? values[i] : highest;
    }
    *first = lowest;
    *last = highest;
}

// The kernel of a type and order.
template <typename T, Order ORDER>
inline constexpr MergeKernel<T> KERNEL{short_rows<T>() * Lanes<T>::LANES,
                                       sort_short<Ops<T, ORDER>>,
                                       merge_halves<Ops<T, ORDER>>,
                                       exact_check<T>(),
                                       in_order<Ops<T, ORDER>>,
                                       extremes<Ops<T, ORDER>>,
                                       bucket_min<T>(),
                                       parallel_bucket_min<T>()};
