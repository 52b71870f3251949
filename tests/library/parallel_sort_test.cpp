// msort::stable_sort with an execution policy: for a table of element types, and for every
// number type of the kernels in both orders, on several thread counts and at lengths around
// where it starts threads, the very bytes of the sequential sort, the number types on the
// kernels; then comparisons and moves that throw on any thread, comparators that are no
// strict weak order, threads that cannot be started, and which threads run.
// Built as C++17 and, where the compiler has it, C++20 (which adds the range forms).

#include <merge_sort/parallel_sort.h>
#include <merge_sort/vector_path.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "path_choice.h"
#include "sample_places.h"
#include "support/int_indexed.h"
#include "support/number_types.h"
#include "support/restores_vector_path.h"
#include "support/std_policies.h"
#include "support/tracked.h"

#if defined(__linux__) && __has_include(<dirent.h>)
#include <dirent.h>
#define PARALLEL_TEST_COUNTS_THREADS 1
#endif

namespace {

using Random = std::mt19937;
using msort::detail::PARALLEL_THRESHOLD;

// Thread counts asked for: 1 to 4, an odd one, and whatever the hardware has (0).
const unsigned THREADS[] = {1, 2, 3, 4, 7, 0};

// Lengths around the threshold, odd ones, and one long enough for every thread.
const std::size_t LENGTHS[] = {static_cast<std::size_t>(PARALLEL_THRESHOLD) - 1,
                               static_cast<std::size_t>(PARALLEL_THRESHOLD),
                               static_cast<std::size_t>(PARALLEL_THRESHOLD) + 1,
                               65537,
                               100003,
                               300007};

struct Record {
    std::int64_t key;
    std::int64_t payload;
};

// The rows of the table: the container, how an element is made from a random number and
// its index, the comparator and projection, and the longest length it is tried at. Keys
// repeat, so that the order of equal keys shows; elements are compared as bytes where
// they have them (doubles: -0.0 and +0.0 differ).
struct Int32 {
    using Container = std::vector<std::int32_t>;
    static constexpr std::size_t LONGEST = 1000003;
    static std::int32_t make(std::uint32_t r, std::size_t /*index*/)
    {
        return static_cast<std::int32_t>(r);
    }
    static auto comp() { return std::less<>{}; }
    static auto proj() { return msort::identity{}; }
};

struct Int32Descending : Int32 {
    static constexpr std::size_t LONGEST = 250007;
    static std::int32_t make(std::uint32_t r, std::size_t /*index*/)
    {
        return static_cast<std::int32_t>(r % 5000);
    }
    static auto comp() { return std::greater<>{}; }
};

struct Int64 {
    using Container = std::vector<std::int64_t>;
    static constexpr std::size_t LONGEST = 250007;
    static std::int64_t make(std::uint32_t r, std::size_t i)
    {
        return (static_cast<std::int64_t>(r % 1000) << 32) | static_cast<std::int64_t>(i);
    }
    static auto comp() { return std::less<>{}; }
    static auto proj() { return msort::identity{}; }
};

// Zeros of both signs among the others: equal under std::less, different bytes.
struct Double {
    using Container = std::vector<double>;
    static constexpr std::size_t LONGEST = 250007;
    static double make(std::uint32_t r, std::size_t /*index*/)
    {
        switch (r % 4) {
        case 0: return 0.0;
        case 1: return -0.0;
        default: return static_cast<double>(r % 200) - 100.0;
        }
    }
    static auto comp() { return std::less<>{}; }
    static auto proj() { return msort::identity{}; }
};

// By a member, through a pointer to it.
struct RecordByKey {
    using Container = std::vector<Record>;
    static constexpr std::size_t LONGEST = 250007;
    static Record make(std::uint32_t r, std::size_t i)
    {
        return Record{static_cast<std::int64_t>(r % 64), static_cast<std::int64_t>(i)};
    }
    static auto comp() { return std::less<>{}; }
    static auto proj() { return &Record::key; }
};

struct String {
    using Container = std::vector<std::string>;
    static constexpr std::size_t LONGEST = 150001;
    static std::string make(std::uint32_t r, std::size_t i)
    {
        return std::to_string(r % 3000) + "/" + std::to_string(i);
    }
    static auto comp() { return std::less<>{}; }
    static auto proj()
    {
        return [](const std::string& text) { return text.substr(0, text.find('/')); };
    }
};

// Move-only, by pointee.
struct UniquePtr {
    using Container = std::vector<std::unique_ptr<Record>>;
    static constexpr std::size_t LONGEST = 150001;
    static std::unique_ptr<Record> make(std::uint32_t r, std::size_t i)
    {
        return std::make_unique<Record>(
            Record{static_cast<std::int64_t>(r % 100), static_cast<std::int64_t>(i)});
    }
    static auto comp() { return std::less<>{}; }
    static auto proj()
    {
        return [](const std::unique_ptr<Record>& p) { return p->key; };
    }
};

// Random-access iterators that are not contiguous.
struct Deque {
    using Container = std::deque<std::int64_t>;
    static constexpr std::size_t LONGEST = 250007;
    static std::int64_t make(std::uint32_t r, std::size_t i)
    {
        return (static_cast<std::int64_t>(r % 500) << 32) | static_cast<std::int64_t>(i);
    }
    static auto comp() { return std::less<>{}; }
    static auto proj() { return msort::identity{}; }
};

// Iterators whose arithmetic takes only their int difference_type.
struct IntIndexedRecords : RecordByKey {
    using Container = IntIndexed<Record>;
    static constexpr std::size_t LONGEST = 250007;
};

template <typename Case>
typename Case::Container make_input(std::size_t n, unsigned seed)
{
    Random random(seed);
    typename Case::Container input;
    for (std::size_t i = 0; i < n; ++i) {
        input.push_back(Case::make(static_cast<std::uint32_t>(random()), i));
    }
    return input;
}

// Element by element, as bytes where the element is trivially copyable, else by what it
// is or points to.
template <typename T>
bool same(const T& a, const T& b)
{
    return a == b;
}
bool same(double a, double b)
{
    std::uint64_t a_bits = 0;
    std::uint64_t b_bits = 0;
    std::memcpy(&a_bits, &a, sizeof a);
    std::memcpy(&b_bits, &b, sizeof b);
    return a_bits == b_bits;
}
bool same(const Record& a, const Record& b) { return a.key == b.key && a.payload == b.payload; }
bool same(const std::unique_ptr<Record>& a, const std::unique_ptr<Record>& b)
{
    return a && b && same(*a, *b);
}

template <typename Container>
testing::AssertionResult same_elements(const Container& got, const Container& expected)
{
    if (got.size() != expected.size()) {
        return testing::AssertionFailure() << "sizes differ";
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (!same(got[i], expected[i])) {
            return testing::AssertionFailure() << "element " << i << " differs";
        }
    }
    return testing::AssertionSuccess();
}

template <typename Case>
class EveryType : public testing::Test {
    // The type parameter is the whole case: nothing to set up.
};

using Cases = testing::Types<Int32, Int32Descending, Int64, Double, RecordByKey, String, UniquePtr,
                             Deque, IntIndexedRecords>;
TYPED_TEST_SUITE(EveryType, Cases, testing::internal::DefaultNameGenerator);

TYPED_TEST(EveryType, GivesTheSequentialSortsBytesOnEveryThreadCount)
{
    using Case = TypeParam;
    unsigned seed = 1;
    std::vector<std::size_t> lengths(std::begin(LENGTHS), std::end(LENGTHS));
    lengths.push_back(Case::LONGEST);
    for (const std::size_t n : lengths) {
        auto expected = make_input<Case>(n, seed);
        typename Case::Container scratch(n);
        msort::stable_sort(expected.begin(), expected.end(), scratch.begin(), Case::comp(),
                           Case::proj());
        for (const unsigned threads : THREADS) {
            auto values = make_input<Case>(n, seed);
            msort::stable_sort(msort::parallel(threads), values.begin(), values.end(),
                               scratch.begin(), Case::comp(), Case::proj());
            ASSERT_TRUE(same_elements(values, expected))
                << n << " elements, " << threads << " threads (0: all)";
        }
        ++seed;
    }
}

TYPED_TEST(EveryType, AllocatingAndRangeFormsGiveTheSame)
{
    using Case = TypeParam;
    const std::size_t n = 100003;
    auto expected = make_input<Case>(n, 7);
    msort::stable_sort(expected.begin(), expected.end(), Case::comp(), Case::proj());

    auto values = make_input<Case>(n, 7);
    msort::stable_sort(msort::parallel(4), values.begin(), values.end(), Case::comp(),
                       Case::proj());
    EXPECT_TRUE(same_elements(values, expected)) << "allocating";
#ifdef MSORT_HAS_RANGES
    values = make_input<Case>(n, 7);
    typename Case::Container scratch(n);
    msort::stable_sort(msort::parallel(3), values, scratch, Case::comp(), Case::proj());
    EXPECT_TRUE(same_elements(values, expected)) << "range with a scratch";
    values = make_input<Case>(n, 7);
    msort::stable_sort(msort::parallel(5), values, Case::comp(), Case::proj());
    EXPECT_TRUE(same_elements(values, expected)) << "allocating range";
#endif
}

// Each form returns the end, as it does without a policy; a scratch that overlaps the
// values is refused before anything is touched, as it is without a policy.
TEST(Forms, ReturnTheEndAndRefuseAnOverlappingScratch)
{
    const std::size_t n = static_cast<std::size_t>(PARALLEL_THRESHOLD) + 1;
    std::vector<std::int64_t> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        values[i] = static_cast<std::int64_t>((i * 7919) % n);
    }
    const auto input = values;
    std::vector<std::int64_t> scratch(n);
    EXPECT_THROW(
        msort::stable_sort(msort::parallel(2), values.begin(), values.end(), values.begin() + 1),
        std::invalid_argument);
    EXPECT_THROW(
        msort::stable_sort(msort::parallel(2), values.data(), values.data() + n, values.data()),
        std::invalid_argument);
#ifdef MSORT_HAS_RANGES
    EXPECT_THROW(msort::stable_sort(msort::parallel(2), values, values), std::invalid_argument);
#endif
    // A scratch given with its end: short is refused by its length, before anything is
    // written, even right below the values.
    std::vector<std::int64_t> below(2 * n);
    std::copy(values.begin(), values.end(), below.begin() + static_cast<std::ptrdiff_t>(n));
    const auto below_before = below;
    std::int64_t* const at = below.data() + n;
    EXPECT_THROW(msort::stable_sort(msort::parallel(2), at, at + n, at - (n - 1), at),
                 std::length_error);
    EXPECT_EQ(below, below_before);
    EXPECT_THROW(msort::stable_sort(msort::parallel(2), values.begin(), values.end(),
                                    scratch.begin() + 1, scratch.end()),
                 std::length_error);
    EXPECT_EQ(values, input);
    const auto policy = msort::parallel(3);
    EXPECT_EQ(msort::stable_sort(policy, values.begin(), values.end(), scratch.begin()),
              values.end());
    EXPECT_EQ(msort::stable_sort(policy, values.begin(), values.end(), std::greater<>{}),
              values.end());
    EXPECT_EQ(msort::stable_sort(policy, values.data(), values.data() + n, scratch.data()),
              values.data() + n);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_EQ(msort::stable_sort(policy, values.begin(), values.end(), scratch.begin(),
                                 scratch.end(), std::greater<>{}),
              values.end());
    EXPECT_TRUE(std::is_sorted(values.rbegin(), values.rend()));
#ifdef MSORT_HAS_RANGES
    EXPECT_EQ(msort::stable_sort(policy, values, scratch), values.end());
    EXPECT_EQ(msort::stable_sort(policy, values, std::ranges::greater{}), values.end());
    EXPECT_TRUE(std::is_sorted(values.rbegin(), values.rend()));
    static_assert(std::is_same_v<decltype(msort::stable_sort(policy, std::vector<int>{})),
                                 std::ranges::dangling>);
    static_assert(
        std::is_same_v<decltype(msort::stable_sort(policy, std::vector<std::int64_t>{}, scratch)),
                       std::ranges::dangling>);
#endif
}

// The number types of the kernels, each in both orders, as the library lists them.
template <typename T, typename Comp>
struct NumberCase {
    using Value = T;
    using Compare = Comp;
};

template <typename Case>
class EveryNumberType : public testing::Test {
    // The type parameter is the whole case: nothing to set up.
};

class NumberCaseNames {
public:
    template <typename Case>
    static std::string GetName(int /*index*/)  // NOLINT(readability-identifier-naming)
    {
        const bool ascending = std::is_same_v<typename Case::Compare, std::less<>>;
        return number_type_name<typename Case::Value>() +
               (ascending ? "_ascending" : "_descending");
    }
};

using NumberCases = NumberTypesWith<NumberCase, std::less<>, std::greater<>>;
TYPED_TEST_SUITE(EveryNumberType, NumberCases, NumberCaseNames);

// Random values over the type's whole range (floating point: both signs, zeros only
// positive), drawn from a pool a quarter the length so that equal values repeat.
template <typename T>
std::vector<T> pooled_numbers(std::size_t n, unsigned seed)
{
    std::mt19937_64 random(seed);
    std::vector<T> pool(std::max<std::size_t>(n / 4, 1));
    for (T& value : pool) {
        if constexpr (std::is_floating_point_v<T>) {
            value = static_cast<T>(std::uniform_real_distribution<double>(-1e6, 1e6)(random));
        } else {
            value = static_cast<T>(random());
        }
    }
    std::vector<T> values(n);
    for (T& value : values) {
        value = pool[random() % pool.size()];
    }
    return values;
}

// A number's bytes, as an unsigned integer (-0.0 and +0.0 differ).
template <typename T>
std::uint64_t bits_of(T value)
{
    std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t> bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

template <typename T>
testing::AssertionResult same_bytes(const std::vector<T>& got, const std::vector<T>& expected)
{
    if (got.size() != expected.size()) {
        return testing::AssertionFailure() << "sizes differ";
    }
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (bits_of(got[i]) != bits_of(expected[i])) {
            return testing::AssertionFailure() << "element " << i << " differs";
        }
    }
    return testing::AssertionSuccess();
}

// Whether a policy of `threads` runs a sort of n elements on more than one thread.
bool runs_parallel(std::size_t n, unsigned threads)
{
    const unsigned actual =
        threads == 0 ? std::max(1U, std::thread::hardware_concurrency()) : threads;
    return actual > 1 && n >= static_cast<std::size_t>(PARALLEL_THRESHOLD);
}

// Whether the kernels sort the case's type in its order on this processor.
template <typename Case>
bool on_the_kernels()
{
    const auto order = std::is_same_v<typename Case::Compare, std::less<>>
                           ? msort::detail::Order::ascending
                           : msort::detail::Order::descending;
    return msort::detail::threads_take_kernels<typename Case::Value>(
        merge_sort_detail::chosen_vector_path(), order);
}

// The sequential sort's bytes on every thread count, and every part and merge of a
// parallel run on the kernels wherever the sequential sort takes them for that type and
// order (the trace counts the steps each way).
TYPED_TEST(EveryNumberType, GivesTheSequentialSortsBytesOnTheKernels)
{
    using T = typename TypeParam::Value;
    using Comp = typename TypeParam::Compare;
    const bool on_kernels = on_the_kernels<TypeParam>();
    unsigned seed = 1;
    for (const std::size_t n : LENGTHS) {
        std::vector<T> expected = pooled_numbers<T>(n, seed);
        std::vector<T> scratch(n);
        msort::stable_sort(expected.begin(), expected.end(), scratch.begin(), Comp{});
        for (const unsigned threads : THREADS) {
            std::vector<T> values = pooled_numbers<T>(n, seed);
            msort::detail::ParallelTrace trace;
            const auto policy = msort::detail::traced(msort::parallel(threads), &trace);
            msort::stable_sort(policy, values.begin(), values.end(), scratch.begin(), Comp{});
            ASSERT_TRUE(same_bytes(values, expected))
                << n << " elements, " << threads << " threads (0: all)";
            if (runs_parallel(n, threads)) {
                EXPECT_EQ(trace.kernel_steps.load() > 0, on_kernels) << n << ", " << threads;
                EXPECT_EQ(trace.template_steps.load() == 0, on_kernels) << n << ", " << threads;
            }
        }
        ++seed;
    }
}

// Input already in order, or in the opposite order (ties among it), costs the policy forms
// one read, or one reversal, before any thread starts, wherever the kernels sort the
// type: the sequential sort's bytes, no step on any thread, the scratch never written.
TYPED_TEST(EveryNumberType, OrderedAndReversedInputIsSortedBeforeTheThreads)
{
    using T = typename TypeParam::Value;
    using Comp = typename TypeParam::Compare;
    const bool on_kernels = on_the_kernels<TypeParam>();
    constexpr std::size_t N = 300007;
    std::vector<T> ordered = pooled_numbers<T>(N, 9);
    std::stable_sort(ordered.begin(), ordered.end(), Comp{});
    for (const bool reversed : {false, true}) {
        std::vector<T> values = ordered;
        if (reversed) {
            std::reverse(values.begin(), values.end());
        }
        std::vector<T> expected = values;
        msort::stable_sort(expected.begin(), expected.end(), Comp{});
        std::vector<T> scratch(N, T{7});
        msort::detail::ParallelTrace trace;
        const auto policy = msort::detail::traced(msort::parallel(4), &trace);
        msort::stable_sort(policy, values.begin(), values.end(), scratch.begin(), Comp{});
        EXPECT_TRUE(same_bytes(values, expected)) << (reversed ? "reversed" : "in order");
        if (on_kernels) {
            EXPECT_EQ(trace.kernel_steps.load() + trace.template_steps.load(), 0);
            EXPECT_EQ(std::count(scratch.begin(), scratch.end(), T{7}),
                      static_cast<std::ptrdiff_t>(N));
        }
    }
}

// Number arrays on the threads through the buckets, on every vector path. The buckets'
// bounds come from a sample of the keys: keys that spread evenly (the whole range, a
// narrow one far from zero, the extremes among them, one far outlier outside the sample's
// range) take the buckets, and so do few values a bucket each, and a cluster that hides
// between the sampled keys (its large bucket then merged on the threads); keys clustered
// where the sample sees it (two clusters far apart, small magnitudes) are left to the
// merges. Floating point, spread linearly in the value: with infinities, denormals, zeros
// of one sign, the buckets; spread over the exponents, or with a NaN or zeros of both signs
// (which the kernels do not take), the merges. Every way the sequential sort's bytes, one
// below the size where the pass starts and one above it (odd lengths, on an odd thread
// count and on all, so that the chunks and the pieces are cut unevenly).
template <typename T>
struct BucketShape {
    const char* name;
    bool takes_buckets;
    T (*draw)(std::mt19937_64& random, std::size_t i, std::size_t n);
};

// Whether the pass's sample reads position i of n (1024 places, one in each 1024th of the
// array: sample_places.h).
bool sampled(std::size_t i, std::size_t n)
{
    constexpr std::size_t SAMPLE = 1024;
    const auto stride = static_cast<merge_sort_detail::Index>(n / SAMPLE);
    const auto k = static_cast<merge_sort_detail::Index>(i) / stride;
    return k < static_cast<merge_sort_detail::Index>(SAMPLE) &&
           merge_sort_detail::sample_place(static_cast<int>(k), stride) ==
               static_cast<merge_sort_detail::Index>(i);
}

template <typename T>
std::vector<BucketShape<T>> integer_shapes()
{
    using Limits = std::numeric_limits<T>;
    using Bits = std::make_unsigned_t<T>;
    return {
        {"whole range", true,
         [](std::mt19937_64& r, std::size_t, std::size_t) { return static_cast<T>(r()); }},
        {"narrow, far from zero", true,
         [](std::mt19937_64& r, std::size_t, std::size_t) {
             return static_cast<T>((Limits::max() / 2) + static_cast<T>(r() % 5000));
         }},
        {"extremes among the whole range", true,
         [](std::mt19937_64& r, std::size_t i, std::size_t) {
             return i % 97 == 0 ? (i % 2 == 0 ? Limits::lowest() : Limits::max())
                                : static_cast<T>(r());
         }},
        {"one far outlier", true,
         [](std::mt19937_64& r, std::size_t i, std::size_t) {
             return i == 1234 ? Limits::max() : static_cast<T>(r() % 100000);
         }},
        {"sixteen values, one a bucket", true,
         [](std::mt19937_64& r, std::size_t, std::size_t) { return static_cast<T>(r() % 16); }},
        {"a cluster between the sampled keys", true,
         [](std::mt19937_64& r, std::size_t i, std::size_t n) {
             return sampled(i, n) ? static_cast<T>(r()) : static_cast<T>(r() % 1000);
         }},
        {"two clusters far apart", false,
         [](std::mt19937_64& r, std::size_t, std::size_t) {
             return static_cast<T>((r() % 2 == 0 ? 0 : T{1} << 30) + static_cast<T>(r() % 1000));
         }},
        {"clustered magnitudes", false,
         [](std::mt19937_64& r, std::size_t, std::size_t) {
             return static_cast<T>(static_cast<Bits>(r()) >> (r() % (8 * sizeof(T))));
         }},
    };
}

// The values' bytes in order: equal for two permutations of the same values.
template <typename T>
std::vector<std::uint64_t> sorted_bits(const std::vector<T>& values)
{
    std::vector<std::uint64_t> bits(values.size());
    std::transform(values.begin(), values.end(), bits.begin(), [](T v) { return bits_of(v); });
    std::sort(bits.begin(), bits.end());
    return bits;
}

template <typename T>
T uniform_in(std::mt19937_64& random, double low, double high)
{
    return static_cast<T>(std::uniform_real_distribution<double>(low, high)(random));
}

template <typename T>
std::vector<BucketShape<T>> float_shapes()
{
    using Limits = std::numeric_limits<T>;
    return {
        {"uniform, both signs", true,
         [](std::mt19937_64& r, std::size_t, std::size_t) { return uniform_in<T>(r, -1e6, 1e6); }},
        {"normal", true,
         [](std::mt19937_64& r, std::size_t, std::size_t) {
             return static_cast<T>(std::normal_distribution<double>(0, 1)(r));
         }},
        {"infinities and positive zeros among them", true,
         [](std::mt19937_64& r, std::size_t i, std::size_t) {
             if (i % 101 == 0) {
                 return i % 2 == 0 ? Limits::infinity() : -Limits::infinity();
             }
             return i % 103 == 0 ? T{0} : uniform_in<T>(r, -1e6, 1e6);
         }},
        {"denormals among them", true,
         [](std::mt19937_64& r, std::size_t i, std::size_t) {
             return i % 89 == 0 ? Limits::denorm_min() * static_cast<T>(r() % 1000)
                                : uniform_in<T>(r, -1, 1);
         }},
        {"a NaN", false,
         [](std::mt19937_64& r, std::size_t i, std::size_t n) {
             return i == (n / 3) + 1 ? Limits::quiet_NaN() : uniform_in<T>(r, -1, 1);
         }},
        {"zeros of both signs", false,
         [](std::mt19937_64& r, std::size_t i, std::size_t n) {
             if (i == (n / 5) + 1) {
                 return -T{0};
             }
             return i == (n / 2) + 1 ? T{0} : uniform_in<T>(r, -1, 1);
         }},
        {"spread over the exponents", false,
         [](std::mt19937_64& r, std::size_t, std::size_t) {
             const double exponent = uniform_in<double>(r, -0.9, 0.9) * Limits::max_exponent;
             return static_cast<T>(std::ldexp(1.0, static_cast<int>(exponent)));
         }},
    };
}

template <typename T>
std::vector<BucketShape<T>> bucket_shapes()
{
    if constexpr (std::is_floating_point_v<T>) {
        return float_shapes<T>();
    } else {
        return integer_shapes<T>();
    }
}

template <typename Case>
class NumberBuckets : public RestoresVectorPath {
    // The type parameter is the whole case: nothing more to set up.
};

using BucketCases =
    testing::Types<NumberCase<std::int32_t, std::less<>>, NumberCase<std::uint32_t, std::greater<>>,
                   NumberCase<std::int64_t, std::greater<>>, NumberCase<std::uint64_t, std::less<>>,
                   NumberCase<float, std::less<>>, NumberCase<double, std::greater<>>>;
TYPED_TEST_SUITE(NumberBuckets, BucketCases, NumberCaseNames);

// The size from which the case's type and order take the pass on the chosen path (0: never,
// as on a path where the pass is untimed).
template <typename Case>
merge_sort_detail::Index parallel_bucket_min()
{
    using T = typename Case::Value;
    constexpr auto ORDER = std::is_same_v<typename Case::Compare, std::less<>>
                               ? msort::detail::Order::ascending
                               : msort::detail::Order::descending;
    const auto* kernel =
        merge_sort_detail::kernel_on<T, ORDER>(merge_sort_detail::chosen_vector_path());
    return kernel == nullptr ? 0 : kernel->parallel_bucket_min;
}

TYPED_TEST(NumberBuckets, EvenKeysTakeTheBucketsAndOthersTheMergesWithTheSameBytes)
{
    using T = typename TypeParam::Value;
    using Comp = typename TypeParam::Compare;
    const std::vector<BucketShape<T>> shapes = bucket_shapes<T>();
    // Each shape's input and its sorted bytes at each length, made once for every path.
    std::map<std::pair<std::size_t, std::size_t>, std::pair<std::vector<T>, std::vector<T>>> cases;
    for (const char* path : msort::available_vector_paths()) {
        ASSERT_TRUE(msort::set_vector_path(path));
        const auto least = static_cast<std::size_t>(parallel_bucket_min<TypeParam>());
        std::vector<std::size_t> lengths = {300007};
        if (least > 0) {
            lengths = {least - 1, least + 1};
        }
        for (std::size_t s = 0; s < shapes.size(); ++s) {
            for (const std::size_t n : lengths) {
                auto [made, fresh] = cases.try_emplace({s, n});
                auto& [input, expected] = made->second;
                if (fresh) {
                    // Advanced by each draw, through a function pointer.
                    // NOLINTNEXTLINE(misc-const-correctness)
                    std::mt19937_64 random(n + s);
                    input.resize(n);
                    for (std::size_t i = 0; i < n; ++i) {
                        input[i] = shapes[s].draw(random, i, n);
                    }
                    expected = input;
                    msort::stable_sort(expected.begin(), expected.end(), Comp{});
                }
                for (const unsigned threads : {3U, 0U}) {
                    std::vector<T> values = input;
                    std::vector<T> scratch(n);
                    msort::detail::ParallelTrace trace;
                    const auto policy = msort::detail::traced(msort::parallel(threads), &trace);
                    msort::stable_sort(policy, values.begin(), values.end(), scratch.begin(),
                                       Comp{});
                    // With a NaN std::less is no strict weak order: a permutation of the
                    // input, as ever on the threads.
                    if (std::any_of(input.begin(), input.end(),
                                    [](T v) { return std::isnan(static_cast<double>(v)); })) {
                        EXPECT_EQ(sorted_bits(values), sorted_bits(input));
                    } else {
                        ASSERT_TRUE(same_bytes(values, expected))
                            << path << ", " << shapes[s].name << ", " << n << ", " << threads;
                    }
                    const bool taken = least > 0 && n >= least && shapes[s].takes_buckets;
                    if (runs_parallel(n, threads)) {
                        EXPECT_EQ(trace.bucket_passes.load(), taken ? 1 : 0)
                            << path << ", " << shapes[s].name << ", " << n << ", " << threads;
                    }
                }
            }
        }
    }
}

// Floating point with zeros of both signs, but -0.0 only in the first third and +0.0
// only in the last: parts of one sign of zero are sorted on the kernels, and the merges
// that bring both together by the template merges, with the sequential sort's bytes
// (which takes the template merges throughout). With NaNs, a permutation is left.
template <typename T>
void sorts_signed_zeros_and_nans()
{
    constexpr std::size_t N = 300007;
    std::vector<T> zeros = pooled_numbers<T>(N, 5);
    for (std::size_t i = 0; i < N; i += 7) {
        if (i < N / 3) {
            zeros[i] = -T{0};
        } else if (i >= 2 * N / 3) {
            zeros[i] = T{0};
        }
    }
    for (const bool ascending : {true, false}) {
        std::vector<T> expected = zeros;
        std::vector<T> values = zeros;
        msort::detail::ParallelTrace trace;
        const auto policy = msort::detail::traced(msort::parallel(4), &trace);
        if (ascending) {
            msort::stable_sort(expected.begin(), expected.end(), std::less<>{});
            msort::stable_sort(policy, values.begin(), values.end(), std::less<>{});
        } else {
            msort::stable_sort(expected.begin(), expected.end(), std::greater<>{});
            msort::stable_sort(policy, values.begin(), values.end(), std::greater<>{});
        }
        EXPECT_TRUE(same_bytes(values, expected)) << (ascending ? "ascending" : "descending");
        EXPECT_GT(trace.template_steps.load(), 0);
        const auto order =
            ascending ? msort::detail::Order::ascending : msort::detail::Order::descending;
        if (msort::detail::threads_take_kernels<T>(merge_sort_detail::chosen_vector_path(),
                                                   order)) {
            EXPECT_GT(trace.kernel_steps.load(), 0);
        }
    }
    std::vector<T> nans = pooled_numbers<T>(N, 6);
    for (std::size_t i = N / 2; i < N; i += 11) {
        nans[i] = std::numeric_limits<T>::quiet_NaN();
    }
    std::vector<T> values = nans;
    msort::stable_sort(msort::parallel(4), values.begin(), values.end(), std::less<>{});
    const auto sorted_bits = [](const std::vector<T>& v) {
        std::vector<std::uint64_t> bits;
        bits.reserve(v.size());
        for (const T value : v) {
            bits.push_back(bits_of(value));
        }
        std::sort(bits.begin(), bits.end());
        return bits;
    };
    EXPECT_EQ(sorted_bits(values), sorted_bits(nans)) << "NaNs";
}

TEST(FloatingPoint, ZerosOfBothSignsAndNaNs)
{
    sorts_signed_zeros_and_nans<float>();
    sorts_signed_zeros_and_nans<double>();
}

// 16-bit integers past the size where they are counted on the threads (the bytes of the
// sequential sort; under ThreadSanitizer, the passes' hand-offs from phase to phase).
TEST(Counting, SixteenBitIntegersAreCountedOnTheThreads)
{
    const auto n = static_cast<std::size_t>(msort::detail::PARALLEL_COUNTING_MIN<std::int16_t>) + 7;
    std::mt19937 random(21);
    std::vector<std::int16_t> input(n);
    for (std::int16_t& value : input) {
        value = static_cast<std::int16_t>(random());
    }
    std::vector<std::int16_t> expected = input;
    std::sort(expected.begin(), expected.end());
    for (const unsigned threads : {3U, 8U}) {
        msort::detail::ParallelTrace trace;
        std::vector<std::int16_t> values = input;
        std::vector<std::int16_t> scratch(n);
        msort::stable_sort(msort::detail::traced(msort::parallel(threads), &trace), values.begin(),
                           values.end(), scratch.begin());
        EXPECT_EQ(values, expected) << threads << " threads";
        EXPECT_GE(trace.threads_that_worked.load(), 1) << threads << " threads";
    }
}

#ifdef MSORT_HAS_STD_POLICIES
TEST(StandardPolicies, GiveTheSequentialSortsResult)
{
    const std::size_t n = 200001;
    auto expected = make_input<RecordByKey>(n, 3);
    msort::stable_sort(expected.begin(), expected.end(), std::less<>{}, &Record::key);
    const auto sorted_with = [&](const auto& policy) {
        auto values = make_input<RecordByKey>(n, 3);
        msort::stable_sort(policy, values.begin(), values.end(), std::less<>{}, &Record::key);
        return values;
    };
    EXPECT_TRUE(same_elements(sorted_with(policies::seq), expected)) << "seq";
    EXPECT_TRUE(same_elements(sorted_with(policies::par), expected)) << "par";
    EXPECT_TRUE(same_elements(sorted_with(policies::par_unseq), expected)) << "par_unseq";
}
#endif

// Which threads called the comparator, and whether any thread is still running.
class ThreadsSeen {
public:
    void note()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ids_.insert(std::this_thread::get_id());
    }
    std::set<std::thread::id> ids() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return ids_;
    }

private:
    mutable std::mutex mutex_;
    std::set<std::thread::id> ids_;
};

#ifdef PARALLEL_TEST_COUNTS_THREADS
// The threads of this process, from /proc.
int running_threads()
{
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return -1;
    }
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(tasks);
    return count;
}

// The threads of this process once they have settled at `expected`, or after 5 seconds: a
// thread that has been joined can linger in /proc a moment under an emulator on a loaded
// machine (qemu's user mode), while one that was never joined stays.
int threads_settled_at(int expected)
{
    int count = running_threads();
    for (int wait = 0; wait < 500 && count != expected; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        count = running_threads();
    }
    return count;
}
#endif

struct ThreadUse {
    std::size_t n;
    unsigned threads;
    std::size_t most_seen;
};

TEST(Threads, ShortRangesStayOnTheCallersThreadAndNoThreadOutlivesTheCall)
{
    const ThreadUse uses[] = {
        {static_cast<std::size_t>(PARALLEL_THRESHOLD) - 1, 8, 1},
        {300000, 1, 1},
        {300000, 4, 4},
        {300000, 0, std::max(1U, std::thread::hardware_concurrency())},
    };
    int round = 0;
    for (const ThreadUse& use : uses) {
        ThreadsSeen seen;
        ++round;
        auto values = make_input<Int64>(use.n, 2);
#ifdef PARALLEL_TEST_COUNTS_THREADS
        const int before = running_threads();
#endif
        msort::stable_sort(msort::parallel(use.threads), values.begin(), values.end(),
                           [&](std::int64_t a, std::int64_t b) {
                               thread_local int noted_in = 0;
                               if (noted_in != round) {
                                   noted_in = round;
                                   seen.note();
                               }
                               return a < b;
                           });
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        const auto ids = seen.ids();
        EXPECT_LE(ids.size(), use.most_seen) << use.n << " elements, " << use.threads;
        if (use.most_seen == 1) {
            EXPECT_EQ(ids.count(std::this_thread::get_id()), 1U);
        }
#ifdef PARALLEL_TEST_COUNTS_THREADS
        EXPECT_EQ(threads_settled_at(before), before) << use.n << " elements, " << use.threads;
#endif
    }
}

// Each thread's first comparison waits, up to a minute, until a second thread has
// compared too: a sort that runs on one thread only gets through that wait alone, late,
// and fails here.
TEST(Threads, SeveralThreadsSortAtOnce)
{
    struct Meeting {
        std::mutex mutex;
        std::condition_variable arrived;
        std::set<std::thread::id> ids;
    } meeting;
    const auto comp = [&meeting](std::int64_t a, std::int64_t b) {
        thread_local const Meeting* met = nullptr;
        if (met != &meeting) {
            met = &meeting;
            std::unique_lock<std::mutex> lock(meeting.mutex);
            meeting.ids.insert(std::this_thread::get_id());
            meeting.arrived.notify_all();
            meeting.arrived.wait_for(lock, std::chrono::minutes(1),
                                     [&] { return meeting.ids.size() >= 2; });
        }
        return a < b;
    };
    auto values = make_input<Int64>(300000, 4);
    msort::detail::ParallelTrace trace;
    msort::stable_sort(msort::detail::traced(msort::parallel(4), &trace), values.begin(),
                       values.end(), comp);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    const std::lock_guard<std::mutex> lock(meeting.mutex);
    EXPECT_GE(meeting.ids.size(), 2U);
    EXPECT_GE(trace.threads_that_worked.load(), 2);
    EXPECT_LE(trace.threads_that_worked.load(), 4);
}

// ---- The vector path switched while sorts run -------------------------------------------

// One sort of the table below, run again and again: each call sorts a fresh copy of its
// input and tells whether it got std::stable_sort's result.
struct SwitchedSort {
    const char* name;
    std::function<bool()> sorts_right;
};

// A number array under `policy` (a policy of one thread: the sequential sort), in a lent
// scratch or in one of its own; its input made once, shared by the threads that run it.
template <typename T, typename Comp, typename Policy>
SwitchedSort array_sort(const char* name, std::size_t n, bool lent, Policy policy,
                        std::vector<T> input)
{
    auto expected = input;
    std::stable_sort(expected.begin(), expected.end(), Comp{});
    const auto shared = std::make_shared<const std::pair<std::vector<T>, std::vector<T>>>(
        std::move(input), std::move(expected));
    return {name, [shared, n, lent, policy] {
                std::vector<T> values = shared->first;
                if (lent) {
                    std::vector<T> scratch(n);
                    msort::stable_sort(policy, values.begin(), values.end(), scratch.begin(),
                                       Comp{});
                } else {
                    msort::stable_sort(policy, values.begin(), values.end(), Comp{});
                }
                return static_cast<bool>(same_bytes(values, shared->second));
            }};
}

// The sorts of every form, the number arrays and the pairs on the kernels on the fast paths,
// and not on the scalar path (which has int32 ascending alone): policy forms of number
// arrays (one long enough for the bucket pass on the threads), records by key, argsort and
// sort-by-key, and a sequential sort of doubles with zeros of both signs (declined by the
// kernels, then sorted on them around the zeros).
std::vector<SwitchedSort> switched_sorts()
{
    constexpr std::size_t N = 40009;
    const auto policy = msort::parallel(4);
    std::vector<double> zeros = make_input<Double>(N, 21);
    std::vector<SwitchedSort> sorts = {
        array_sort<std::int32_t, std::less<>>("int32", N, true, policy,
                                              pooled_numbers<std::int32_t>(N, 11)),
        array_sort<std::int64_t, std::greater<>>("int64", N, false, policy,
                                                 pooled_numbers<std::int64_t>(N, 12)),
        array_sort<float, std::less<>>("float", N, false, policy, pooled_numbers<float>(N, 13)),
        array_sort<double, std::greater<>>("double", N, true, policy,
                                           pooled_numbers<double>(N, 14)),
        array_sort<std::uint64_t, std::less<>>("uint64 buckets", 300007, true, policy,
                                               pooled_numbers<std::uint64_t>(300007, 15)),
        array_sort<double, std::less<>>("double zeros", N, true, msort::parallel(1),
                                        std::move(zeros)),
    };
    const auto records =
        std::make_shared<const std::vector<Record>>(make_input<RecordByKey>(N, 16));
    sorts.push_back(
        {"records", [records, policy] {
             auto values = *records;
             auto expected = *records;
             msort::stable_sort(policy, values.begin(), values.end(), std::less<>{}, &Record::key);
             std::stable_sort(expected.begin(), expected.end(),
                              [](const Record& a, const Record& b) { return a.key < b.key; });
             return static_cast<bool>(same_elements(values, expected));
         }});
    const auto keys =
        std::make_shared<const std::vector<std::int32_t>>(pooled_numbers<std::int32_t>(N, 17));
    // The stable order of the keys: positions sorted by their keys.
    const auto order = [keys] {
        std::vector<std::size_t> positions(keys->size());
        std::iota(positions.begin(), positions.end(), std::size_t{0});
        std::stable_sort(positions.begin(), positions.end(),
                         [&](std::size_t a, std::size_t b) { return (*keys)[a] < (*keys)[b]; });
        return positions;
    }();
    sorts.push_back({"argsort", [keys, order, policy] {
                         std::vector<std::size_t> positions(keys->size());
                         msort::stable_argsort(policy, keys->begin(), keys->end(),
                                               positions.begin());
                         return positions == order;
                     }});
    sorts.push_back({"sort by key", [keys, order, policy] {
                         auto sorted_keys = *keys;
                         std::vector<std::size_t> values(keys->size());
                         std::iota(values.begin(), values.end(), std::size_t{0});
                         msort::stable_sort_by_key(policy, sorted_keys.begin(), sorted_keys.end(),
                                                   values.begin());
                         return values == order &&
                                std::is_sorted(sorted_keys.begin(), sorted_keys.end());
                     }});
    return sorts;
}

// Paths switched on one thread while three others sort, each sort of the table at least
// once and on for half a second: each sort keeps the path it read as it started, to its
// end, whatever the path is switched to meanwhile (a step that read it again would find no
// kernel there, or another one).
class PathSwitches : public RestoresVectorPath {};

TEST_F(PathSwitches, LeaveEverySortUnderWayOnItsPath)
{
    const std::vector<SwitchedSort> sorts = switched_sorts();
    const std::vector<const char*> paths = msort::available_vector_paths();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    std::atomic<bool> sorting{true};
    std::atomic<long> switches{0};
    std::mutex mutex;
    std::vector<std::string> wrong;
    std::thread switcher([&] {
        while (sorting.load()) {
            for (const char* path : paths) {
                msort::set_vector_path(path);
                switches.fetch_add(1);
            }
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> sorters;
    sorters.reserve(3);
    for (std::size_t t = 0; t < 3; ++t) {
        sorters.emplace_back([&, t] {
            for (std::size_t done = 0;
                 done < sorts.size() || std::chrono::steady_clock::now() < until; ++done) {
                const SwitchedSort& sort = sorts[(t + done) % sorts.size()];
                if (!sort.sorts_right()) {
                    const std::lock_guard<std::mutex> lock(mutex);
                    wrong.emplace_back(sort.name);
                }
            }
        });
    }
    for (std::thread& sorter : sorters) {
        sorter.join();
    }
    sorting = false;
    switcher.join();
    EXPECT_TRUE(wrong.empty()) << wrong.front() << " and " << wrong.size() - 1 << " more";
    EXPECT_GT(switches.load(), 0);
}

// Thread starts that fail after k threads: the sort goes on with the caller and those k.
TEST(Threads, ThreadsThatCannotStartLeaveTheSameResult)
{
    const std::size_t n = 300007;
    auto expected = make_input<RecordByKey>(n, 11);
    msort::stable_sort(expected.begin(), expected.end(), std::less<>{}, &Record::key);
    auto expected_numbers = make_input<Int32>(n, 11);
    msort::stable_sort(expected_numbers.begin(), expected_numbers.end());
    for (unsigned startable = 0; startable < 8; ++startable) {
        msort::detail::ParallelTrace trace;
        const auto policy = msort::detail::traced(
            msort::detail::failing_after(msort::parallel(8), startable), &trace);
        auto values = make_input<RecordByKey>(n, 11);
        msort::stable_sort(policy, values.begin(), values.end(), std::less<>{}, &Record::key);
        EXPECT_TRUE(same_elements(values, expected)) << startable << " threads started";
        EXPECT_LE(trace.threads_that_worked.load(), static_cast<long>(startable) + 1);
        auto numbers = make_input<Int32>(n, 11);
        msort::stable_sort(policy, numbers.begin(), numbers.end());
        EXPECT_TRUE(same_elements(numbers, expected_numbers)) << startable << " threads started";
    }
}

// Counts down, on every thread together, to one throw: the step that takes it to zero
// throws, and every step after it goes through, as putting the elements back needs.
Countdown& moves = tracked_moves;
Countdown comparisons;

// Trivially copyable: merged by copies, without branches.
struct Plain {
    int key;
    int id;
};

template <typename Element>
std::vector<Element> tracked_input(int n)
{
    Random random(5);
    std::vector<Element> values;
    values.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        values.push_back(Element{static_cast<int>(random() % 100), i});
    }
    return values;
}

const auto THROWING_LESS = [](int a, int b) {
    comparisons.step();
    return a < b;
};

struct ThrowCase {
    const char* what;
    Countdown* countdown;
    bool copied;  // Plain elements, else Tracked
};

class ThrowingSort : public testing::TestWithParam<ThrowCase> {
protected:
    void TearDown() override
    {
        moves.disarm();
        comparisons.disarm();
    }

    template <typename Element>
    static void sort(std::vector<Element>& values, unsigned threads)
    {
        std::vector<Element> scratch(values.size());
        msort::stable_sort(msort::parallel(threads), values.begin(), values.end(), scratch.begin(),
                           THROWING_LESS, &Element::key);
    }

    template <typename Element>
    static void throw_at_many_points()
    {
        constexpr int N = 120001;
        std::vector<int> all_ids(N);
        for (int i = 0; i < N; ++i) {
            all_ids[static_cast<std::size_t>(i)] = i;
        }
        for (const unsigned threads : {3U, 7U}) {
            // How many steps a whole sort takes; the throws are spread over them, from
            // the sorts of the parts to the last merge.
            auto counted = tracked_input<Element>(N);
            GetParam().countdown->reset_taken();
            sort(counted, threads);
            const long total = GetParam().countdown->taken();
            int thrown = 0;
            constexpr long POINTS = 16;
            for (long k = 0; k < POINTS; ++k) {
                const long at = 1 + (k * total / POINTS) + (k * 7919 % 1000);
                auto values = tracked_input<Element>(N);
                GetParam().countdown->arm(at);
                try {
                    sort(values, threads);
                } catch (const std::runtime_error&) {
                    ++thrown;
                }
                GetParam().countdown->disarm();
                ASSERT_EQ(ids_of(values), all_ids)
                    << threads << " threads, throw at " << at << " of " << total;
            }
            EXPECT_GE(thrown, POINTS - 2) << threads << " threads";
        }
    }
};

// Whatever thread the throw meets, it reaches the caller and every element is in the
// range exactly once.
TEST_P(ThrowingSort, LosesAndDuplicatesNothing)
{
    if (GetParam().copied) {
        throw_at_many_points<Plain>();
    } else {
        throw_at_many_points<Tracked>();
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, ThrowingSort,
                         testing::Values(ThrowCase{"moved_comparison", &comparisons, false},
                                         ThrowCase{"moved_move", &moves, false},
                                         ThrowCase{"copied_comparison", &comparisons, true}),
                         [](const testing::TestParamInfo<ThrowCase>& point) {
                             return std::string(point.param.what);
                         });

// Random answers, from any thread: split points that disagree, merges that do not meet.
// A permutation is left, and the sort ends.
TEST(BadComparator, RandomAnswersLeaveAPermutation)
{
    constexpr int N = 100003;
    std::vector<int> all_ids(N);
    for (int i = 0; i < N; ++i) {
        all_ids[static_cast<std::size_t>(i)] = i;
    }
    std::atomic<std::uint64_t> state{1};
    const auto coin = [&](int /*a*/, int /*b*/) {
        // A hash of a shared counter: different answers to the same question.
        std::uint64_t x = state.fetch_add(0x9E3779B97F4A7C15ULL, std::memory_order_relaxed);
        x ^= x >> 31;
        x *= 0xBF58476D1CE4E5B9ULL;
        return ((x >> 29) & 1U) != 0;
    };
    for (const unsigned threads : {2U, 4U, 7U, 0U}) {
        auto tracked = tracked_input<Tracked>(N);
        msort::stable_sort(msort::parallel(threads), tracked.begin(), tracked.end(), coin,
                           &Tracked::key);
        EXPECT_EQ(ids_of(tracked), all_ids) << "moved, " << threads << " threads";
        auto plain = tracked_input<Plain>(N);
        msort::stable_sort(msort::parallel(threads), plain.begin(), plain.end(), coin, &Plain::key);
        EXPECT_EQ(ids_of(plain), all_ids) << "copied, " << threads << " threads";
    }
}

}  // namespace
