// msort::stable_sort for a table of element types, comparators and projections, each
// against std::stable_sort on the same input, and what each form returns. Built as C++17
// and, where the compiler has it, C++20 (which adds the range forms).

#include <merge_sort/merge_sort.h>
#include <merge_sort/stable_sort.h>

#include <gtest/gtest.h>

#include "support/int_indexed.h"
#include "support/patterns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#ifdef MSORT_HAS_RANGES
#include <span>
#endif

namespace {

std::uint64_t bits_of(double value)
{
    std::uint64_t bits = 0;
    // Copying the bytes is the defined way in C++17 to see a double as an integer; reading it
    // through a cast pointer would break the aliasing rules.
    std::memcpy(&bits, &value, sizeof value);
    return bits;
}

// One row of the table: the container, how an element is made from a key and its
// index, the comparator and the projection, and whether two elements are the same
// (bytes, for doubles, so that -0.0 and +0.0 differ).
struct Int32Less {
    using Container = std::vector<std::int32_t>;
    static std::int32_t make(std::int64_t k, std::size_t /*index*/)
    {
        return static_cast<std::int32_t>(k);
    }
    static auto comp() { return std::less<>{}; }
    static auto proj() { return msort::identity{}; }
    static bool same(std::int32_t a, std::int32_t b) { return a == b; }
};

// The derived rows replace a static function by hiding it. Nothing is virtual: the tests name
// Case::comp() on the row itself, so the derived one is found at compile time and the rest is
// inherited.
struct Int32Greater : Int32Less {
    static auto comp() { return std::greater<std::int32_t>{}; }
};

struct Int32Lambda : Int32Less {
    static auto comp()
    {
        // Division puts different values into one class of equals: 9 and 14 both give 1, so they
        // must keep their input order. Because same() compares the whole value, a swap of the two
        // is seen.
        return [](std::int32_t a, std::int32_t b) { return a / 8 < b / 8; };
    }
};

struct Uint32Greater {
    using Container = std::vector<std::uint32_t>;
    static std::uint32_t make(std::int64_t k, std::size_t /*index*/)
    {
        return static_cast<std::uint32_t>(k);
    }
    static auto comp() { return std::greater<>{}; }
    static auto proj() { return msort::identity{}; }
    static bool same(std::uint32_t a, std::uint32_t b) { return a == b; }
};

struct Int64Less {
    using Container = std::vector<std::int64_t>;
    // Repeats a small key in both 32-bit halves: 3 becomes 0x0000000300000003. Elements therefore
    // differ above bit 31 as well as below it.
    static std::int64_t make(std::int64_t k, std::size_t /*index*/) { return k * 0x100000001LL; }
    static auto comp() { return std::less<>{}; }
    static auto proj() { return msort::identity{}; }
    static bool same(std::int64_t a, std::int64_t b) { return a == b; }
};

struct Int64Greater : Int64Less {
    static auto comp() { return std::greater<std::int64_t>{}; }
};

struct Uint64Greater {
    using Container = std::vector<std::uint64_t>;
    static std::uint64_t make(std::int64_t k, std::size_t /*index*/)
    {
        // Unsigned multiplication wraps, which is well defined, and an odd factor keeps distinct
        // keys distinct. The order of the keys is not kept: 1 gives a value starting 0x9E and 2
        // one starting 0x3C, so 2 sorts below 1. The first has its top bit set, so a comparison as
        // signed numbers would misplace it.
        return static_cast<std::uint64_t>(k) * 0x9E3779B97F4A7C15ULL;
    }
    static auto comp() { return std::greater<>{}; }
    static auto proj() { return msort::identity{}; }
    static bool same(std::uint64_t a, std::uint64_t b) { return a == b; }
};

// Doubles whose equal keys include both zeros: only a stable sort keeps their order.
struct DoubleLess {
    using Container = std::vector<double>;
    static double make(std::int64_t k, std::size_t i)
    {
        // Every fourth key becomes a zero whose sign comes from the index: key 8 gives +0.0 at
        // index 2 and -0.0 at index 3. The two compare equal, so their order in the result is
        // decided by stability alone, and same() sees it through the bits.
        if (k % 4 == 0) {
            return i % 2 == 0 ? 0.0 : -0.0;
        }
        return static_cast<double>(k) / 7.0;
    }
    static auto comp() { return std::less<double>{}; }
    static auto proj() { return msort::identity{}; }
    static bool same(double a, double b) { return bits_of(a) == bits_of(b); }
};

struct DoubleGreater : DoubleLess {
    static auto comp() { return std::greater<>{}; }
};

// Floats, with both zeros among equal keys where the key says so, else none.
struct FloatLess {
    using Container = std::vector<float>;
    static float make(std::int64_t k, std::size_t i)
    {
        // Keys 4 and 12 give a zero signed by the index, while 8 gives 8/3. As 1000 is a multiple
        // of 8, keys k and k + 1000 take the same branch and stay equal.
        if (k % 4 == 0 && k % 8 != 0) {
            return i % 2 == 0 ? 0.0F : -0.0F;
        }
        return static_cast<float>(k % 1000) / 3.0F;
    }
    static auto comp() { return std::less<>{}; }
    static auto proj() { return msort::identity{}; }
    static bool same(float a, float b)
    {
        // Widening a float to double is exact and keeps the sign of a zero, so bits_of serves here
        // too.
        return bits_of(static_cast<double>(a)) == bits_of(static_cast<double>(b));
    }
};

// Records by their key through a member projection: the payloads show stability.
struct RecordByKey {
    using Container = std::vector<Record>;
    static Record make(std::int64_t k, std::size_t i)
    {
        // The remainder leaves few distinct keys, so long inputs have many ties, and the index as
        // payload makes each record unique. Two records with equal keys in the wrong order then
        // fail same().
        return {k % 16, static_cast<std::int64_t>(i)};
    }
    static auto comp() { return std::less<>{}; }
    static auto proj() { return &Record::key; }
    static bool same(const Record& a, const Record& b)
    {
        return a.key == b.key && a.payload == b.payload;
    }
};

struct RecordByKeyDescending : RecordByKey {
    static auto comp() { return std::greater<>{}; }
};

struct StringLess {
    using Container = std::vector<std::string>;
    static std::string make(std::int64_t k, std::size_t /*index*/)
    {
        // The mask gives 0 to 31 trailing letters, so the strings differ in length as well as in
        // text. They sort as text, not as numbers: the string for key 10 comes before the one for
        // key 9.
        return "key " + std::to_string(k) + std::string(static_cast<std::size_t>(k & 31), 'x');
    }
    static auto comp() { return std::less<>{}; }
    static auto proj() { return msort::identity{}; }
    static bool same(const std::string& a, const std::string& b) { return a == b; }
};

// Strings by length only: many equal keys, told apart by their text.
struct StringByLength : StringLess {
    // Keys 3 and 34 show a tie: "key 3xxx" and "key 34xx" both have 8 characters, so they must
    // stay in input order although their texts differ.
    static auto proj()
    {
        return [](const std::string& text) { return text.size(); };
    }
};

// Move-only elements by their pointee.
struct UniquePtrByPointee {
    using Container = std::vector<std::unique_ptr<Record>>;
    static std::unique_ptr<Record> make(std::int64_t k, std::size_t i)
    {
        return std::make_unique<Record>(Record{k % 16, static_cast<std::int64_t>(i)});
    }
    static auto comp() { return std::less<>{}; }
    static auto proj()
    {
        // Dereferences without a check, so a sort may project only elements that still own their
        // record, not one it has already moved from.
        return [](const std::unique_ptr<Record>& p) { return p->key; };
    }
    static bool same(const std::unique_ptr<Record>& a, const std::unique_ptr<Record>& b)
    {
        // A null pointer in the result means an element was lost in a move. Testing both pointers
        // first turns that into a failed comparison instead of a null dereference.
        return a && b && RecordByKey::same(*a, *b);
    }
};

// Iterators that are random-access but not contiguous.
struct DequeOfInt64 {
    using Container = std::deque<std::int64_t>;
    static std::int64_t make(std::int64_t k, std::size_t /*index*/) { return k % 1000; }
    static auto comp() { return std::less<>{}; }
    static auto proj() { return msort::identity{}; }
    static bool same(std::int64_t a, std::int64_t b) { return a == b; }
};

// Iterators whose arithmetic takes their int difference_type only: int32 by a lambda (in
// the branch-free merges) and strings (in the moving ones).
struct IntIndexedInt32 : Int32Lambda {
    using Container = IntIndexed<std::int32_t>;
};

struct IntIndexedStrings : StringByLength {
    using Container = IntIndexed<std::string>;
};

template <typename Case>
typename Case::Container make_input(Pattern pattern, std::size_t n, unsigned seed)
{
    // The engine starts afresh on each call, so equal arguments build equal containers. The tests
    // depend on this: they build an input twice where a copy would not compile, as with the
    // move-only unique_ptr row.
    Random random(seed);
    typename Case::Container input;
    for (std::size_t i = 0; i < n; ++i) {
        input.push_back(Case::make(key(pattern, i, n, random), i));
    }
    return input;
}

template <typename Case>
void sort_by_reference(typename Case::Container& c)
{
    auto comp = Case::comp();
    auto proj = Case::proj();
    // std::stable_sort takes no projection, so the lambda applies it to both sides before
    // comparing. std::invoke lets one body serve a member pointer such as &Record::key as well as
    // a lambda.
    std::stable_sort(c.begin(), c.end(), [&](const auto& a, const auto& b) {
        return comp(std::invoke(proj, a), std::invoke(proj, b));
    });
}

template <typename Case>
testing::AssertionResult same_elements(const typename Case::Container& got,
                                       const typename Case::Container& expected)
{
    // The sizes must agree before the loop, which indexes both containers up to the size of got.
    if (got.size() != expected.size()) {
        return testing::AssertionFailure() << "sizes differ";
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (!Case::same(got[i], expected[i])) {
            return testing::AssertionFailure() << "element " << i << " differs";
        }
    }
    return testing::AssertionSuccess();
}

template <typename Case>
class EveryCase : public testing::Test {
    // The type parameter is the whole case: nothing to set up.
};

using Cases = testing::Types<Int32Less, Int32Greater, Int32Lambda, Uint32Greater, Int64Less,
                             Int64Greater, Uint64Greater, DoubleLess, DoubleGreater, FloatLess,
                             RecordByKey, RecordByKeyDescending, StringLess, StringByLength,
                             UniquePtrByPointee, DequeOfInt64, IntIndexedInt32, IntIndexedStrings>;
TYPED_TEST_SUITE(EveryCase, Cases, testing::internal::DefaultNameGenerator);

TYPED_TEST(EveryCase, SortsLikeStdStableSortWithALentScratch)
{
    using Case = TypeParam;
    unsigned seed = 1;
    for (const Pattern pattern : PATTERNS) {
        for (const std::size_t n : LENGTHS) {
            auto values = make_input<Case>(pattern, n, seed);
            // The seed advances only in this second call, after both containers were built from
            // the same one. Moving the increment to the first call would compare the sorts of two
            // different inputs.
            auto expected = make_input<Case>(pattern, n, seed++);
            sort_by_reference<Case>(expected);
            // Exactly as many elements as the values, the shortest scratch that is enough, so the
            // sort has nothing to spare here.
            typename Case::Container scratch(n);
            msort::stable_sort(values.begin(), values.end(), scratch.begin(), Case::comp(),
                               Case::proj());
            ASSERT_TRUE(same_elements<Case>(values, expected))
                << n << " elements, pattern " << static_cast<int>(pattern);
        }
    }
}

TYPED_TEST(EveryCase, SortsLikeStdStableSortInAScratchOfItsOwn)
{
    using Case = TypeParam;
    // Lengths 0 and 1 cover the calls with nothing to sort. The few distinct keys make ties common
    // in the longer ones, so stability is tested here as well.
    for (const std::size_t n : {0U, 1U, 2U, 65U, 1000U}) {
        auto values = make_input<Case>(Pattern::few_distinct, n, 7);
        auto expected = make_input<Case>(Pattern::few_distinct, n, 7);
        sort_by_reference<Case>(expected);
        msort::stable_sort(values.begin(), values.end(), Case::comp(), Case::proj());
        ASSERT_TRUE(same_elements<Case>(values, expected)) << n << " elements";
#ifdef MSORT_HAS_RANGES
        auto range_values = make_input<Case>(Pattern::few_distinct, n, 7);
        msort::stable_sort(range_values, Case::comp(), Case::proj());
        ASSERT_TRUE(same_elements<Case>(range_values, expected)) << n << " elements, range form";
        auto lent_values = make_input<Case>(Pattern::few_distinct, n, 7);
        // Three elements more than needed: a lent range may be longer than the values, and for n =
        // 0 it is not empty though they are.
        typename Case::Container scratch(n + 3);
        msort::stable_sort(lent_values, scratch, Case::comp(), Case::proj());
        ASSERT_TRUE(same_elements<Case>(lent_values, expected)) << n << " elements, lent range";
#endif
    }
}

// The int32 sort with the default comparator is the kernels' sort, merge_sort's own.
TEST(StableSortOfInt32, GivesWhatMergeSortGivesAndTouchesOnlyItsRanges)
{
    Random random(3);
    for (const std::size_t n : {2U, 17U, 64U, 65U, 129U, 1000U, 4097U, 100000U}) {
        std::vector<std::int32_t> input(n);
        for (auto& v : input) {
            v = static_cast<std::int32_t>(random());
        }
        std::vector<std::int32_t> expected = input;
        std::vector<std::int32_t> expected_scratch(n);
        // merge_sort takes its length as a 32-bit integer, which the largest n here, 100000, fits.
        // Its result is read from expected; expected_scratch is only working space.
        merge_sort(expected.data(), expected_scratch.data(), static_cast<std::int32_t>(n));

        // Both arrays inside larger ones, between guards.
        constexpr std::size_t GUARD = 5;
        // The guards of the two arrays differ, so an element copied from beyond one range to
        // beyond the other changes a guard. With equal guards such a copy would go unnoticed.
        std::vector<std::int32_t> values(n + (2 * GUARD), 77);
        std::vector<std::int32_t> scratch(n + (2 * GUARD), -77);
        std::copy(input.begin(), input.end(), values.begin() + GUARD);
        msort::stable_sort(values.begin() + GUARD, values.end() - GUARD, scratch.begin() + GUARD);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), values.begin() + GUARD)) << n;
        for (std::size_t i = 0; i < GUARD; ++i) {
            EXPECT_EQ(values[i], 77);
            EXPECT_EQ(values[values.size() - 1 - i], 77);
            EXPECT_EQ(scratch[i], -77);
            EXPECT_EQ(scratch[scratch.size() - 1 - i], -77);
        }
    }
}

// ---- Which form a call takes ----------------------------------------------------------

bool descending(std::int64_t a, std::int64_t b) { return a > b; }

TEST(Forms, TakeWhatTheCallMeans)
{
    // A function pointer is a comparator, not a scratch iterator.
    std::vector<std::int64_t> values = {3, 1, 2};
    // The argument is a pointer, just as a raw scratch would be, so the choice of form cannot rest
    // on its being a pointer alone. The result in descending order shows that the function was
    // used to compare.
    msort::stable_sort(values.begin(), values.end(), &descending);
    EXPECT_EQ(values, (std::vector<std::int64_t>{3, 2, 1}));
    // An array and a pointer past its end are an iterator pair.
    std::int64_t array[4] = {4, 2, 3, 1};
    // The first argument has array type and the second is a plain pointer. Taken as a range, the
    // first would leave the second to be read as a scratch or a comparator.
    msort::stable_sort(array, array + 4);
    EXPECT_EQ(std::vector<std::int64_t>(array, array + 4), (std::vector<std::int64_t>{1, 2, 3, 4}));
#ifdef MSORT_HAS_RANGES
    // Two arrays are a range and its scratch, never the ends of the memory between them.
    struct Layout {
        // Members of one type lie one after the other here. Were both arrays to decay to pointers,
        // the call would sort the 8 elements from values up to scratch, and -9 would land in
        // values[0]; the checks on values and between would both fail.
        std::int32_t values[4];
        std::int32_t between[4];
        std::int32_t scratch[4];
    };
    Layout layout{{4, 3, 2, 1}, {-9, -8, -7, -6}, {}};
    msort::stable_sort(layout.values, layout.scratch);
    EXPECT_EQ(std::vector<std::int32_t>(layout.values, layout.values + 4),
              (std::vector<std::int32_t>{1, 2, 3, 4}));
    EXPECT_EQ(std::vector<std::int32_t>(layout.between, layout.between + 4),
              (std::vector<std::int32_t>{-9, -8, -7, -6}));
    // Starts from the ascending order the first call left. With a comparator as third argument the
    // call could again be mistaken for an iterator pair, so this form is checked too.
    msort::stable_sort(layout.values, layout.scratch, std::greater<>{});
    EXPECT_EQ(std::vector<std::int32_t>(layout.values, layout.values + 4),
              (std::vector<std::int32_t>{4, 3, 2, 1}));
#endif
}

// Each form returns what std::ranges::stable_sort returns in its place: the end.
TEST(Forms, ReturnTheEndAsStdRangesStableSortDoes)
{
    std::vector<std::int32_t> values = {3, 1, 2};
    std::vector<std::int32_t> scratch(3);
    // The two arguments of EXPECT_EQ may be evaluated in either order. That does not matter,
    // because sorting leaves the vector's size and storage alone and end() is the same before and
    // after.
    EXPECT_EQ(msort::stable_sort(values.begin(), values.end(), scratch.begin()), values.end());
    EXPECT_EQ(msort::stable_sort(values.begin(), values.end(), std::greater<>{}), values.end());
    EXPECT_EQ(msort::stable_sort(values.data(), values.data() + 3, scratch.data()),
              values.data() + 3);
    std::int64_t array[4] = {4, 2, 3, 1};
    EXPECT_EQ(msort::stable_sort(array, array + 4), array + 4);
    std::deque<std::string> names = {"b", "a"};
    const auto length = [](const std::string& name) { return name.size(); };
    EXPECT_EQ(msort::stable_sort(names.begin(), names.end(), std::less<>{}, length), names.end());
    // decltype does not evaluate its operand, so this checks the return type without running a
    // sort.
    static_assert(std::is_same_v<decltype(msort::stable_sort(values.begin(), values.end())),
                                 std::vector<std::int32_t>::iterator>);
#ifdef MSORT_HAS_RANGES
    EXPECT_EQ(msort::stable_sort(values, scratch), values.end());
    // A comparator in second place must not be taken for a scratch range.
    EXPECT_EQ(msort::stable_sort(values, std::ranges::greater{}), values.end());
    const std::span<std::int32_t> view(values);
    EXPECT_EQ(msort::stable_sort(view), view.end());
    // The span is a temporary, but its iterators refer to the vector's storage and outlive it, so
    // the result can be compared with the end of another span over the same elements.
    EXPECT_EQ(msort::stable_sort(std::span<std::int32_t>(values), scratch), view.end());
    std::int64_t lent[4] = {};
    EXPECT_EQ(msort::stable_sort(array, lent), array + 4);
    // The types are std::ranges::stable_sort's: std::ranges::dangling for a temporary
    // container, an iterator for a view, which borrows.
    const auto same_as_std = [](auto&& range) {
        using Range = decltype(range);
        // The forwarding reference keeps the kind of argument: an lvalue vector is passed on as an
        // lvalue and a temporary as an rvalue, which is what decides between an iterator and
        // dangling. Both calls stand inside decltype, so nothing is sorted or moved from.
        return std::is_same_v<decltype(msort::stable_sort(std::forward<Range>(range))),
                              decltype(std::ranges::stable_sort(std::forward<Range>(range)))>;
    };
    EXPECT_TRUE(same_as_std(values));
    EXPECT_TRUE(same_as_std(std::vector<std::int32_t>{}));
    EXPECT_TRUE(same_as_std(view));
    EXPECT_TRUE(same_as_std(array));
    static_assert(std::is_same_v<decltype(msort::stable_sort(std::vector<std::int32_t>{})),
                                 std::ranges::dangling>);
    // The scratch outlives the call, yet the result is still dangling: the type follows the sorted
    // range, not the lent one.
    static_assert(std::is_same_v<decltype(msort::stable_sort(std::vector<std::int32_t>{}, scratch)),
                                 std::ranges::dangling>);
#endif
}

}  // namespace
