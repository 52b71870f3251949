// Every form of the sort on a thread whose stack is SMALL_STACK bytes, on which
// std::stable_sort sorts every input here: the lent and the allocating form, both with a
// policy of four threads (the caller's thread, the small one, sorts pieces too),
// stable_argsort, stable_sort_by_key and records by a member. The inputs are those that
// go deepest: 64-bit powers of two at random (the bucket pass spread again level after
// level, six deep), one value in nine of ten with neighbours at every power of two (a
// bucket spread again beside a count), nearly sorted arrays with strays and arrays in runs
// of uneven lengths (the runs' merges a block at a time), floating point over many
// magnitudes, and random values; 16 MB of each (2^22 4-byte values, 2^21 8-byte ones), from
// where the pass counts in cells grouped into buckets, so that every level of the pass is
// met.
// Each result against std::stable_sort's, itself run on the small stack.
//
// Built with optimisation and without the sanitizers, the library compiled into the test
// (header-only), whatever the build type: a Debug or sanitized build's frames are several
// times a user's, and this measures what a user's build holds. POSIX threads only: the
// stack size of a std::thread cannot be set; elsewhere the tests are skipped.

#include <merge_sort/argsort.h>
#include <merge_sort/parallel_sort.h>
#include <merge_sort/stable_sort.h>

#include <gtest/gtest.h>

#include "test_seams.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#define SMALL_STACK_TEST_HAS_PTHREAD 1
#endif

namespace {

constexpr std::size_t SMALL_STACK = std::size_t{64} << 10;
// 16 MB of values: 2^22 4-byte ones, 2^21 8-byte ones.
template <typename T>
constexpr std::size_t COUNT = (std::size_t{16} << 20) / sizeof(T);

#if SMALL_STACK_TEST_HAS_PTHREAD
// Runs work() on a new thread of SMALL_STACK bytes of stack and waits for it; an exception
// it throws is thrown again here. A frame too large for the stack ends the program
// (SIGSEGV), which fails the test.
void on_small_stack(const std::function<void()>& work)
{
    struct Call {
        const std::function<void()>* work;
        std::exception_ptr thrown;
    };
    Call call{&work, nullptr};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, SMALL_STACK), 0);
    pthread_t thread{};
    const auto run = [](void* argument) -> void* {
        Call& on = *static_cast<Call*>(argument);
        try {
            (*on.work)();
        } catch (...) {
            on.thrown = std::current_exception();
        }
        return nullptr;
    };
    const int started = pthread_create(&thread, &attributes, run, &call);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(started, 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    if (call.thrown) {
        std::rethrow_exception(call.thrown);
    }
}
#endif

// splitmix64: the same input on every run and every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t operator()()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31U);
    }

private:
    std::uint64_t state_;
};

std::vector<std::uint64_t> powers_of_two()
{
    Random random(1);
    std::vector<std::uint64_t> values(COUNT<std::uint64_t>);
    for (std::uint64_t& value : values) {
        value = std::uint64_t{1} << (random() % 64U);
    }
    return values;
}

// Nine in ten one value; the others that value plus or minus a power of two.
std::vector<std::int32_t> one_value_mostly()
{
    constexpr std::int32_t MOST = 12345;
    Random random(2);
    std::vector<std::int32_t> values(COUNT<std::int32_t>);
    for (std::int32_t& value : values) {
        const std::uint64_t draw = random();
        if (draw % 10U != 0) {
            value = MOST;
        } else {
            const std::int32_t power = std::int32_t{1} << ((draw >> 8U) % 30U);
            value = (draw & 0x10000U) != 0 ? MOST + power : MOST - power;
        }
    }
    return values;
}

// Ascending, one in a hundred replaced by a value at random, mostly far past the others.
std::vector<std::int64_t> sorted_with_strays()
{
    Random random(3);
    std::vector<std::int64_t> values(COUNT<std::int64_t>);
    for (std::size_t i = 0; i < COUNT<std::int64_t>; ++i) {
        values[i] = static_cast<std::int64_t>(i * 1000);
    }
    for (std::size_t i = 0; i < COUNT<std::int64_t> / 100; ++i) {
        values[random() % COUNT<std::int64_t>] = static_cast<std::int64_t>(random() >> 1U);
    }
    return values;
}

// Ascending runs of uneven lengths, each from values at random.
std::vector<std::int64_t> uneven_runs()
{
    Random random(4);
    std::vector<std::int64_t> values(COUNT<std::int64_t>);
    for (std::int64_t& value : values) {
        value = static_cast<std::int64_t>(random() >> 1U);
    }
    std::size_t first = 0;
    for (std::size_t length = COUNT<std::int64_t> / 5; first < COUNT<std::int64_t>;
         length = std::max(length * 2 / 3, COUNT<std::int64_t> / 64) + 777) {
        const std::size_t last = std::min(COUNT<std::int64_t>, first + length);
        std::sort(values.begin() + static_cast<std::ptrdiff_t>(first),
                  values.begin() + static_cast<std::ptrdiff_t>(last));
        first = last;
    }
    return values;
}

// Doubles over many magnitudes: a mantissa at random times 2 to a power from -60 to 60.
std::vector<double> many_magnitudes()
{
    Random random(5);
    std::vector<double> values(COUNT<double>);
    for (double& value : values) {
        const std::uint64_t draw = random();
        const double mantissa = 1.0 + static_cast<double>(draw >> 12U) * 0x1p-52;
        value = std::ldexp(mantissa, static_cast<int>(draw % 121U) - 60);
    }
    return values;
}

template <typename T>
std::vector<T> at_random(std::uint64_t seed)
{
    Random random(seed);
    std::vector<T> values(COUNT<T>);
    for (T& value : values) {
        value = static_cast<T>(random());
    }
    return values;
}

// Whether `order` lists the positions of `values` so that values[order[i]] is sorted[i],
// equal values in the order they came in, each position once.
template <typename T, typename Position>
testing::AssertionResult in_stable_order(const std::vector<T>& values, const std::vector<T>& sorted,
                                         const std::vector<Position>& order)
{
    std::vector<bool> seen(values.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto at = static_cast<std::size_t>(order[i]);
        if (at >= values.size() || seen[at]) {
            return testing::AssertionFailure() << "position " << at << " at " << i;
        }
        seen[at] = true;
        if (!(values[at] == sorted[i]) ||
            (i > 0 && values[at] == sorted[i - 1] && static_cast<std::size_t>(order[i - 1]) > at)) {
            return testing::AssertionFailure() << "out of order at " << i;
        }
    }
    return testing::AssertionSuccess();
}

template <typename T>
struct Record {
    T key;
    std::uint32_t position;
};

// Every form over `input`, each on the small stack, against std::stable_sort there.
template <typename T>
void sort_every_form(const std::vector<T>& input)
{
#if SMALL_STACK_TEST_HAS_PTHREAD
    std::vector<T> sorted = input;
    on_small_stack([&] { std::stable_sort(sorted.begin(), sorted.end()); });

    const auto sorts_as_std = [&](const char* form,
                                  const std::function<void(std::vector<T>&)>& sort) {
        SCOPED_TRACE(form);
        std::vector<T> values = input;
        on_small_stack([&] { sort(values); });
        EXPECT_TRUE(values == sorted);
    };
    std::vector<T> lent(input.size());
    sorts_as_std("lent",
                 [&](std::vector<T>& v) { msort::stable_sort(v.begin(), v.end(), lent.begin()); });
    sorts_as_std("allocating", [](std::vector<T>& v) { msort::stable_sort(v.begin(), v.end()); });
    sorts_as_std("parallel(4), lent", [&](std::vector<T>& v) {
        msort::stable_sort(msort::parallel(4), v.begin(), v.end(), lent.begin());
    });
    sorts_as_std("parallel(4), allocating", [](std::vector<T>& v) {
        msort::stable_sort(msort::parallel(4), v.begin(), v.end());
    });
    sorts_as_std("lent, on the avx2 path", [&](std::vector<T>& v) {
        using merge_sort_detail::VectorPath;
        if (!merge_sort_detail::sort_numbers_on(VectorPath::avx2, v.data(), lent.data(),
                                                static_cast<std::ptrdiff_t>(v.size()),
                                                msort::detail::Order::ascending)) {
            std::stable_sort(v.begin(), v.end());  // a processor without AVX2
        }
    });
    lent = {};

    {
        SCOPED_TRACE("stable_argsort");
        std::vector<std::uint32_t> order(input.size());
        on_small_stack([&] { msort::stable_argsort(input.begin(), input.end(), order.begin()); });
        EXPECT_TRUE(in_stable_order(input, sorted, order));
    }
    {
        SCOPED_TRACE("stable_sort_by_key");
        std::vector<T> keys = input;
        std::vector<std::uint32_t> positions(input.size());
        for (std::size_t i = 0; i < positions.size(); ++i) {
            positions[i] = static_cast<std::uint32_t>(i);
        }
        on_small_stack(
            [&] { msort::stable_sort_by_key(keys.begin(), keys.end(), positions.begin()); });
        EXPECT_TRUE(keys == sorted);
        EXPECT_TRUE(in_stable_order(input, sorted, positions));
    }
    {
        SCOPED_TRACE("records by a member");
        std::vector<Record<T>> records(input.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            records[i] = {input[i], static_cast<std::uint32_t>(i)};
        }
        on_small_stack([&] {
            msort::stable_sort(records.begin(), records.end(), std::less<>{}, &Record<T>::key);
        });
        std::vector<std::uint32_t> positions(records.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            positions[i] = records[i].position;
        }
        EXPECT_TRUE(in_stable_order(input, sorted, positions));
    }
#else
    static_cast<void>(input);
    GTEST_SKIP() << "no POSIX threads: the stack size of a thread cannot be set";
#endif
}

struct Shape {
    const char* name;
    void (*sort)();
};

const Shape SHAPES[] = {
    {"uint64_powers_of_two", [] { sort_every_form(powers_of_two()); }},
    {"int32_one_value_mostly", [] { sort_every_form(one_value_mostly()); }},
    {"int64_sorted_with_strays", [] { sort_every_form(sorted_with_strays()); }},
    {"int64_uneven_runs", [] { sort_every_form(uneven_runs()); }},
    {"double_many_magnitudes", [] { sort_every_form(many_magnitudes()); }},
    {"int32_random", [] { sort_every_form(at_random<std::int32_t>(6)); }},
    {"double_random",
     [] {
         std::vector<double> values = at_random<double>(7);
         for (double& value : values) {
             value = value / 1e6 - 1e12;
         }
         sort_every_form(values);
     }},
};

class SmallStack : public testing::TestWithParam<Shape> {};

TEST_P(SmallStack, EveryFormSortsAsStdStableSort) { GetParam().sort(); }

INSTANTIATE_TEST_SUITE_P(Shapes, SmallStack, testing::ValuesIn(SHAPES),
                         [](const testing::TestParamInfo<Shape>& shape) {
                             return std::string(shape.param.name);
                         });

}  // namespace
