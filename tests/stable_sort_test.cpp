// msort::stable_sort for a table of element types, comparators and projections, each
// against std::stable_sort on the same input; then what happens when a comparison, a
// projection or a move throws, when the comparator is no strict weak order, and when the
// scratch is null, too short or overlaps the values; what each form returns; and every
// integer type on the kernels' path. Built as C++17 and, where the compiler has it, C++20
// (which adds the range forms).

#include <merge_sort/merge_sort.h>
#include <merge_sort/stable_sort.h>

#include <gtest/gtest.h>

#include "int_indexed.h"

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

using Random = std::mt19937;

// Lengths around the template's short range and powers of two, and a few longer ones.
const std::size_t LENGTHS[] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   9,   15,   16,  17,
                               31, 32, 33, 63, 64, 65, 100, 127, 128, 129, 1000, 4097};

// How an input's keys are drawn: `key(i, n, random)` gives the i-th of n.
enum class Pattern { random, few_distinct, ascending, descending, organ_pipe };
const Pattern PATTERNS[] = {Pattern::random, Pattern::few_distinct, Pattern::ascending,
                            Pattern::descending, Pattern::organ_pipe};

std::int64_t key(Pattern pattern, std::size_t i, std::size_t n, Random& random)
{
    const auto index = static_cast<std::int64_t>(i);
    const auto count = static_cast<std::int64_t>(n);
    switch (pattern) {
    case Pattern::random: return static_cast<std::int64_t>(random()) - 0x80000000LL;
    case Pattern::few_distinct: return static_cast<std::int64_t>(random() % 4);
    case Pattern::ascending: return index / 3;
    case Pattern::descending: return (count - index) / 3;
    case Pattern::organ_pipe: return index < count / 2 ? index : count - index;
    }
    return 0;
}

struct Record {
    std::int64_t key;
    std::int64_t payload;
};

std::uint64_t bits_of(double value)
{
    std::uint64_t bits = 0;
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

struct Int32Greater : Int32Less {
    static auto comp() { return std::greater<std::int32_t>{}; }
};

struct Int32Lambda : Int32Less {
    static auto comp()
    {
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
        if (k % 4 == 0 && k % 8 != 0) {
            return i % 2 == 0 ? 0.0F : -0.0F;
        }
        return static_cast<float>(k % 1000) / 3.0F;
    }
    static auto comp() { return std::less<>{}; }
    static auto proj() { return msort::identity{}; }
    static bool same(float a, float b)
    {
        return bits_of(static_cast<double>(a)) == bits_of(static_cast<double>(b));
    }
};

// Records by their key through a member projection: the payloads show stability.
struct RecordByKey {
    using Container = std::vector<Record>;
    static Record make(std::int64_t k, std::size_t i)
    {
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
        return "key " + std::to_string(k) + std::string(static_cast<std::size_t>(k & 31), 'x');
    }
    static auto comp() { return std::less<>{}; }
    static auto proj() { return msort::identity{}; }
    static bool same(const std::string& a, const std::string& b) { return a == b; }
};

// Strings by length only: many equal keys, told apart by their text.
struct StringByLength : StringLess {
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
        return [](const std::unique_ptr<Record>& p) { return p->key; };
    }
    static bool same(const std::unique_ptr<Record>& a, const std::unique_ptr<Record>& b)
    {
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
    std::stable_sort(c.begin(), c.end(), [&](const auto& a, const auto& b) {
        return comp(std::invoke(proj, a), std::invoke(proj, b));
    });
}

template <typename Case>
testing::AssertionResult same_elements(const typename Case::Container& got,
                                       const typename Case::Container& expected)
{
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
            auto expected = make_input<Case>(pattern, n, seed++);
            sort_by_reference<Case>(expected);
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
        merge_sort(expected.data(), expected_scratch.data(), static_cast<std::int32_t>(n));

        // Both arrays inside larger ones, between guards.
        constexpr std::size_t GUARD = 5;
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
    msort::stable_sort(values.begin(), values.end(), &descending);
    EXPECT_EQ(values, (std::vector<std::int64_t>{3, 2, 1}));
    // An array and a pointer past its end are an iterator pair.
    std::int64_t array[4] = {4, 2, 3, 1};
    msort::stable_sort(array, array + 4);
    EXPECT_EQ(std::vector<std::int64_t>(array, array + 4), (std::vector<std::int64_t>{1, 2, 3, 4}));
#ifdef MSORT_HAS_RANGES
    // Two arrays are a range and its scratch, never the ends of the memory between them.
    struct Layout {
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
    EXPECT_EQ(msort::stable_sort(values.begin(), values.end(), scratch.begin()), values.end());
    EXPECT_EQ(msort::stable_sort(values.begin(), values.end(), std::greater<>{}), values.end());
    EXPECT_EQ(msort::stable_sort(values.data(), values.data() + 3, scratch.data()),
              values.data() + 3);
    std::int64_t array[4] = {4, 2, 3, 1};
    EXPECT_EQ(msort::stable_sort(array, array + 4), array + 4);
    std::deque<std::string> names = {"b", "a"};
    const auto length = [](const std::string& name) { return name.size(); };
    EXPECT_EQ(msort::stable_sort(names.begin(), names.end(), std::less<>{}, length), names.end());
    static_assert(std::is_same_v<decltype(msort::stable_sort(values.begin(), values.end())),
                                 std::vector<std::int32_t>::iterator>);
#ifdef MSORT_HAS_RANGES
    EXPECT_EQ(msort::stable_sort(values, scratch), values.end());
    EXPECT_EQ(msort::stable_sort(values, std::ranges::greater{}), values.end());
    const std::span<std::int32_t> view(values);
    EXPECT_EQ(msort::stable_sort(view), view.end());
    EXPECT_EQ(msort::stable_sort(std::span<std::int32_t>(values), scratch), view.end());
    std::int64_t lent[4] = {};
    EXPECT_EQ(msort::stable_sort(array, lent), array + 4);
    // The types are std::ranges::stable_sort's: std::ranges::dangling for a temporary
    // container, an iterator for a view, which borrows.
    const auto same_as_std = [](auto&& range) {
        using Range = decltype(range);
        return std::is_same_v<decltype(msort::stable_sort(std::forward<Range>(range))),
                              decltype(std::ranges::stable_sort(std::forward<Range>(range)))>;
    };
    EXPECT_TRUE(same_as_std(values));
    EXPECT_TRUE(same_as_std(std::vector<std::int32_t>{}));
    EXPECT_TRUE(same_as_std(view));
    EXPECT_TRUE(same_as_std(array));
    static_assert(std::is_same_v<decltype(msort::stable_sort(std::vector<std::int32_t>{})),
                                 std::ranges::dangling>);
    static_assert(std::is_same_v<decltype(msort::stable_sort(std::vector<std::int32_t>{}, scratch)),
                                 std::ranges::dangling>);
#endif
}

// ---- Throws ----------------------------------------------------------------------------

// Counts down to a throw, once: a step that reaches zero throws, and every step after
// that goes through, as the sort's putting back needs.
struct Countdown {
    long left;
};

void step(Countdown& countdown)
{
    if (countdown.left <= 0) {
        return;
    }
    --countdown.left;
    if (countdown.left == 0) {
        throw std::runtime_error("planned");
    }
}

Countdown moves{-1};
Countdown comparisons{-1};

// An element whose move assignment may throw (before it changes anything) and which
// marks what it was moved from, so that a lost element shows as a missing id. Its
// members are public, as the tests read them, and its move assignment throws on
// purpose.
struct Tracked {
    int key = 0;  // NOLINT(misc-non-private-member-variables-in-classes)
    int id = -1;  // NOLINT(misc-non-private-member-variables-in-classes)

    Tracked() = default;
    Tracked(int k, int i) : key(k), id(i) {}
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    Tracked(Tracked&& other) noexcept : key(other.key), id(other.id) { other.id = -1; }
    // NOLINTNEXTLINE(performance-noexcept-move-constructor,bugprone-exception-escape)
    Tracked& operator=(Tracked&& other)
    {
        step(moves);
        key = other.key;
        id = other.id;
        other.id = -1;
        return *this;
    }
    ~Tracked() = default;
};

// A trivially copyable element, sorted by the branch-free merges, whose comparison throws.
struct Plain {
    int key;
    int id;
};

template <typename Container>
std::vector<int> ids_of(const Container& values)
{
    std::vector<int> ids;
    ids.reserve(values.size());
    for (const auto& v : values) {
        ids.push_back(v.id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

template <typename Element, typename Container = std::vector<Element>>
Container tracked_input(int n, Pattern pattern = Pattern::random)
{
    Random random(5);
    Container values;
    for (int i = 0; i < n; ++i) {
        const auto k =
            key(pattern, static_cast<std::size_t>(i), static_cast<std::size_t>(n), random);
        values.push_back(Element{static_cast<int>(k % 10), i});
    }
    return values;
}

bool throwing_less(int a, int b)
{
    step(comparisons);
    return a < b;
}

struct ThrowPoint {
    const char* what;
    Countdown* countdown;
};

class ThrowingSort : public testing::TestWithParam<ThrowPoint> {
protected:
    void TearDown() override
    {
        moves.left = -1;
        comparisons.left = -1;
    }
};

// At many points of a sort of moved elements (in a vector with a lent scratch, in a deque
// with one of its own), then of copied ones, over random, ascending and descending keys,
// a throw reaches the caller and every element is in the range exactly once.
TEST_P(ThrowingSort, LosesAndDuplicatesNothing)
{
    constexpr int N = 200;
    std::vector<int> all_ids(N);
    for (int i = 0; i < N; ++i) {
        all_ids[static_cast<std::size_t>(i)] = i;
    }
    int thrown = 0;
    for (const Pattern pattern : {Pattern::random, Pattern::ascending, Pattern::descending}) {
        for (long at = 1; at < 4000; at += 7) {
            auto tracked = tracked_input<Tracked>(N, pattern);
            std::vector<Tracked> tracked_scratch(N);
            GetParam().countdown->left = at;
            try {
                msort::stable_sort(tracked.begin(), tracked.end(), tracked_scratch.begin(),
                                   throwing_less, &Tracked::key);
            } catch (const std::runtime_error&) {
                ++thrown;
            }
            GetParam().countdown->left = -1;
            ASSERT_EQ(ids_of(tracked), all_ids) << "moved elements, throw at step " << at;

            // The same through iterators that are not contiguous, and a scratch of its own.
            auto in_deque = tracked_input<Tracked, std::deque<Tracked>>(N, pattern);
            GetParam().countdown->left = at;
            try {
                msort::stable_sort(in_deque.begin(), in_deque.end(), throwing_less, &Tracked::key);
            } catch (const std::runtime_error&) {
                ++thrown;
            }
            GetParam().countdown->left = -1;
            ASSERT_EQ(ids_of(in_deque), all_ids)
                << "moved elements in a deque, throw at step " << at;

            if (GetParam().countdown == &comparisons) {
                auto plain = tracked_input<Plain>(N, pattern);
                std::vector<Plain> plain_scratch(N);
                comparisons.left = at;
                try {
                    msort::stable_sort(plain.begin(), plain.end(), plain_scratch.begin(),
                                       throwing_less, &Plain::key);
                } catch (const std::runtime_error&) {
                    ++thrown;
                }
                comparisons.left = -1;
                ASSERT_EQ(ids_of(plain), all_ids) << "copied elements, throw at step " << at;
            }
        }
    }
    EXPECT_GT(thrown, 100) << "the countdowns should reach zero inside most sorts";
}

INSTANTIATE_TEST_SUITE_P(Steps, ThrowingSort,
                         testing::Values(ThrowPoint{"comparison", &comparisons},
                                         ThrowPoint{"move", &moves}),
                         [](const testing::TestParamInfo<ThrowPoint>& point) {
                             return std::string(point.param.what);
                         });

TEST(ThrowingSort, AThrowingProjectionLosesNothing)
{
    constexpr int N = 300;
    const std::vector<int> all_ids = ids_of(tracked_input<Tracked>(N));
    // A sort with no throw counts the projection's calls; then each sort throws at one.
    long calls = 0;
    {
        auto values = tracked_input<Tracked>(N);
        msort::stable_sort(values.begin(), values.end(), std::less<>{}, [&calls](const Tracked& t) {
            ++calls;
            return t.key;
        });
    }
    ASSERT_GT(calls, 1000);
    for (long at = 1; at <= calls; at += 37) {
        auto values = tracked_input<Tracked>(N);
        long left = at;
        const auto projection = [&left](const Tracked& t) {
            if (--left == 0) {
                throw std::runtime_error("planned");
            }
            return t.key;
        };
        EXPECT_THROW(msort::stable_sort(values.begin(), values.end(), std::less<>{}, projection),
                     std::runtime_error);
        ASSERT_EQ(ids_of(values), all_ids) << "throw at projection " << at;
    }
}

// ---- Comparators that are no strict weak order ------------------------------------------

// The range and the scratch sit between guards in larger arrays; whatever the comparator
// answers, the guards stay and the range holds a permutation of its input.
template <typename T, typename Comp>
void expect_permutation_in_bounds(std::vector<T> input, Comp comp, const T& guard)
{
    constexpr std::size_t GUARD = 6;
    const std::size_t n = input.size();
    std::vector<T> values(n + (2 * GUARD), guard);
    std::vector<T> scratch(n + (2 * GUARD), guard);
    std::copy(input.begin(), input.end(), values.begin() + GUARD);
    msort::stable_sort(values.begin() + GUARD, values.end() - GUARD, scratch.begin() + GUARD, comp);
    const auto bits = [](const T& v) {
        std::uint64_t b = 0;
        std::memcpy(&b, &v, sizeof v);
        return b;
    };
    for (std::size_t i = 0; i < GUARD; ++i) {
        ASSERT_EQ(bits(values[i]), bits(guard));
        ASSERT_EQ(bits(values[values.size() - 1 - i]), bits(guard));
        ASSERT_EQ(bits(scratch[i]), bits(guard));
        ASSERT_EQ(bits(scratch[scratch.size() - 1 - i]), bits(guard));
    }
    std::vector<std::uint64_t> got;
    std::vector<std::uint64_t> want;
    got.reserve(n);
    want.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        got.push_back(bits(values[GUARD + i]));
        want.push_back(bits(input[i]));
    }
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got, want) << n << " elements: not a permutation of the input";
}

TEST(BadComparator, RandomAnswersLeaveAPermutationInBounds)
{
    Random answers(9);
    const auto coin = [&answers](auto, auto) { return (answers() & 1U) != 0; };
    Random random(10);
    for (const std::size_t n : LENGTHS) {
        std::vector<std::int64_t> ints(n);
        std::vector<double> doubles(n);
        for (std::size_t i = 0; i < n; ++i) {
            ints[i] = static_cast<std::int64_t>(random() % 50);
            doubles[i] = static_cast<double>(i);
        }
        expect_permutation_in_bounds(ints, coin, std::int64_t{-999});
        expect_permutation_in_bounds(doubles, coin, -1.5);
        std::vector<Record> records(n);
        for (std::size_t i = 0; i < n; ++i) {
            records[i] = {ints[i], static_cast<std::int64_t>(i)};
        }
        constexpr std::size_t GUARD = 3;
        std::vector<Record> values(n + (2 * GUARD), Record{-5, -5});
        std::vector<Record> scratch(n + (2 * GUARD), Record{-5, -5});
        std::copy(records.begin(), records.end(), values.begin() + GUARD);
        msort::stable_sort(values.begin() + GUARD, values.end() - GUARD, scratch.begin() + GUARD,
                           coin, &Record::key);
        std::vector<std::int64_t> payloads;
        payloads.reserve(values.size());
        for (const Record& r : values) {
            payloads.push_back(r.payload);
        }
        std::sort(payloads.begin(), payloads.end());
        std::vector<std::int64_t> want(2 * GUARD, -5);
        want.reserve(want.size() + n);
        for (std::size_t i = 0; i < n; ++i) {
            want.push_back(static_cast<std::int64_t>(i));
        }
        ASSERT_EQ(payloads, want) << n << " records";
    }
}

TEST(BadComparator, LessOrEqualAndNaNsLeaveAPermutationInBounds)
{
    Random random(12);
    for (const std::size_t n : LENGTHS) {
        std::vector<std::int64_t> ints(n);
        std::vector<double> doubles(n);
        for (std::size_t i = 0; i < n; ++i) {
            ints[i] = static_cast<std::int64_t>(random() % 5);
            // NaNs with different payloads among ordinary numbers.
            const std::uint64_t nan_bits = 0x7FF8000000000000ULL | (random() & 0xFFFFU);
            double nan = 0;
            std::memcpy(&nan, &nan_bits, sizeof nan);
            doubles[i] = random() % 3 == 0 ? nan : static_cast<double>(random() % 7);
        }
        expect_permutation_in_bounds(ints, std::less_equal<>{}, std::int64_t{-999});
        expect_permutation_in_bounds(doubles, std::less<>{}, -1.5);
        expect_permutation_in_bounds(doubles, std::greater<double>{}, -1.5);
        const auto less_than = [](double a, double b) { return a < b; };
        expect_permutation_in_bounds(doubles, less_than, -1.5);
    }
}

// ---- Scratch that the sort can see is wrong ---------------------------------------------

TEST(BadScratch, ANullPointerIsRefusedBeforeAnythingIsTouched)
{
    std::vector<std::int64_t> values = {3, 1, 2};
    EXPECT_THROW(
        msort::stable_sort(values.data(), values.data() + 3, static_cast<std::int64_t*>(nullptr)),
        std::invalid_argument);
    EXPECT_EQ(values, (std::vector<std::int64_t>{3, 1, 2}));
    // Nothing to sort needs no scratch.
    EXPECT_NO_THROW(
        msort::stable_sort(values.data(), values.data() + 1, static_cast<std::int64_t*>(nullptr)));
}

#ifdef MSORT_HAS_RANGES
TEST(BadScratch, AShortRangeIsRefusedBeforeAnythingIsTouched)
{
    std::vector<std::string> values = {"c", "a", "b"};
    std::vector<std::string> scratch(2, "s");
    EXPECT_THROW(msort::stable_sort(values, scratch), std::length_error);
    EXPECT_EQ(values, (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(scratch, (std::vector<std::string>{"s", "s"}));
}
#endif

// A scratch that shares memory with the values, at every kind of offset from them, is
// refused before anything is touched, in each form that can see it; right beside them
// it is no overlap.
TEST(BadScratch, AnOverlappingOneIsRefusedBeforeAnythingIsTouched)
{
    constexpr std::ptrdiff_t N = 100;
    std::vector<std::int32_t> memory(3 * N);
    for (std::size_t i = 0; i < memory.size(); ++i) {
        memory[i] = static_cast<std::int32_t>(memory.size() - i);
    }
    const auto untouched = memory;
    std::int32_t* values = memory.data() + N;
    const auto at = memory.begin() + N;
    const std::ptrdiff_t offsets[] = {-N + 1, -N / 2, -1, 0, 1, N / 2, N - 1};
    for (const std::ptrdiff_t offset : offsets) {
        EXPECT_THROW(msort::stable_sort(values, values + N, values + offset), std::invalid_argument)
            << offset;
        EXPECT_THROW(msort::stable_sort(at, at + N, at + offset, std::greater<>{}),
                     std::invalid_argument)
            << offset;
#ifdef MSORT_HAS_RANGES
        const auto count = static_cast<std::size_t>(N);
        EXPECT_THROW(
            msort::stable_sort(std::span(values, count), std::span(values + offset, count)),
            std::invalid_argument)
            << offset;
#endif
        ASSERT_EQ(memory, untouched) << offset;
    }
    for (const std::ptrdiff_t offset : {-N, +N}) {
        msort::stable_sort(values, values + N, values + offset);
        EXPECT_TRUE(std::is_sorted(values, values + N)) << offset;
        memory = untouched;
    }
    // Moved elements too: sorting a vector of strings in itself would empty them.
    std::vector<std::string> names = {"e", "c", "i", "a"};
    EXPECT_THROW(msort::stable_sort(names.begin(), names.end(), names.begin()),
                 std::invalid_argument);
#ifdef MSORT_HAS_RANGES
    EXPECT_THROW(msort::stable_sort(names, names), std::invalid_argument);
#endif
    EXPECT_EQ(names, (std::vector<std::string>{"e", "c", "i", "a"}));
}

// ---- Every integer type on the kernels' path ---------------------------------------------

template <typename T>
class EveryInteger : public testing::Test {
    // The type parameter is the whole case.
};

using Integers =
    testing::Types<char, signed char, unsigned char, short, unsigned short, int, unsigned, long,
                   unsigned long, long long, unsigned long long, wchar_t, char16_t, char32_t,
                   std::int8_t, std::uint16_t, std::int64_t, std::uint64_t>;
TYPED_TEST_SUITE(EveryInteger, Integers, testing::internal::DefaultNameGenerator);

template <typename T, typename Comp>
constexpr bool on_the_kernels()
{
    using It = typename std::vector<T>::iterator;
    return msort::detail::takes_kernel<It, It, Comp, msort::identity>() ||
           msort::detail::takes_widened_kernel<It, It, Comp, msort::identity>();
}

template <typename T>
std::vector<T> integers(std::size_t n, bool few_distinct, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::vector<T> values(n);
    for (auto& v : values) {
        const std::uint64_t bits = random();
        v = static_cast<T>(few_distinct ? bits % 5 : bits);
    }
    return values;
}

template <typename T>
testing::AssertionResult same_bytes(const T* got, const std::vector<T>& expected)
{
    if (std::memcmp(got, expected.data(), expected.size() * sizeof(T)) != 0) {
        return testing::AssertionFailure() << "the bytes differ";
    }
    return testing::AssertionSuccess();
}

// Every form, both orders, across the lengths where the 8- and 16-bit types go from one
// block on the stack to several: the bytes of std::stable_sort, and nothing written
// beside the two ranges.
TYPED_TEST(EveryInteger, SortsOnTheKernelsToTheBytesOfStdStableSort)
{
    using T = TypeParam;
    static_assert(on_the_kernels<T, std::less<>>() && on_the_kernels<T, std::greater<T>>());
    constexpr std::size_t GUARD = 4;
    const T guard = static_cast<T>(0x5A);
    unsigned seed = 1;
    for (const std::size_t n : {2U, 3U, 17U, 1023U, 1024U, 1025U, 2049U, 5000U, 20011U}) {
        for (const bool few_distinct : {false, true}) {
            for (const bool descending : {false, true}) {
                const auto input = integers<T>(n, few_distinct, seed++);
                auto expected = input;
                std::vector<T> values(n + (2 * GUARD), guard);
                std::vector<T> scratch(n + (2 * GUARD), guard);
                std::copy(input.begin(), input.end(), values.begin() + GUARD);
                auto own = input;
                if (descending) {
                    std::stable_sort(expected.begin(), expected.end(), std::greater<>{});
                    msort::stable_sort(values.begin() + GUARD, values.end() - GUARD,
                                       scratch.data() + GUARD, std::greater<T>{});
                    msort::stable_sort(own.begin(), own.end(), std::greater<>{});
                } else {
                    std::stable_sort(expected.begin(), expected.end());
                    msort::stable_sort(values.data() + GUARD, values.data() + GUARD + n,
                                       scratch.begin() + GUARD);
                    msort::stable_sort(own.begin(), own.end());
                }
                const auto where = testing::Message()
                                   << n << " elements, " << (few_distinct ? "few distinct, " : "")
                                   << (descending ? "descending" : "ascending");
                ASSERT_TRUE(same_bytes(values.data() + GUARD, expected)) << where << ", lent";
                ASSERT_TRUE(same_bytes(own.data(), expected)) << where << ", allocating";
                for (std::size_t i = 0; i < GUARD; ++i) {
                    ASSERT_EQ(values[i], guard) << where;
                    ASSERT_EQ(values[values.size() - 1 - i], guard) << where;
                    ASSERT_EQ(scratch[i], guard) << where;
                    ASSERT_EQ(scratch[scratch.size() - 1 - i], guard) << where;
                }
            }
        }
    }
}

}  // namespace
