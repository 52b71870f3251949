// msort::stable_sort when memory is short: this program's operator new can be made to
// refuse every request. The forms that allocate their scratch must then still sort,
// in place, with the result std::stable_sort gives; the forms with a lent scratch need no
// memory at all. A move or a comparison that throws while the sort works in place loses
// no element.

#include <merge_sort/parallel_sort.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "support/int_indexed.h"
#include "support/tracked.h"

namespace {

std::atomic<bool> refusing{false};
std::atomic<long> refused{0};

void* allocate(std::size_t size)
{
    if (refusing.load()) {
        refused.fetch_add(1);
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

// Refuses every allocation while it lives; counts the refusals.
class MemoryShort {
public:
    MemoryShort()
    {
        refused.store(0);
        refusing.store(true);
    }
    ~MemoryShort() { refusing.store(false); }
    MemoryShort(const MemoryShort&) = delete;
    MemoryShort& operator=(const MemoryShort&) = delete;
    MemoryShort(MemoryShort&&) = delete;
    MemoryShort& operator=(MemoryShort&&) = delete;
};

}  // namespace

// The replaceable allocation functions, all of them on the same malloc, so that every
// new and delete pair matches.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t /*size*/) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t& /*tag*/) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t& /*tag*/) noexcept { std::free(p); }

namespace {

using Random = std::mt19937;

const std::size_t LENGTHS[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 31, 33, 64, 100, 1000, 4097};

struct Record {
    std::int32_t key;
    std::int32_t payload;
};

bool operator==(const Record& a, const Record& b)
{
    return a.key == b.key && a.payload == b.payload;
}

// Sorts a copy of `input` with `sort` while no memory can be had, and checks it against
// std::stable_sort by the same comparison (sorted beforehand, with memory).
template <typename Container, typename Sort, typename Less>
void expect_sorted_without_memory(const Container& input, Sort sort, Less less, const char* form)
{
    Container expected = input;
    std::stable_sort(expected.begin(), expected.end(), less);
    Container values = input;
    long refusals = 0;
    {
        const MemoryShort short_of_memory;
        sort(values);
        refusals = refused.load();
    }
    EXPECT_TRUE(values == expected) << form << ", " << input.size() << " elements";
    if (input.size() >= 2) {
        EXPECT_GT(refusals, 0) << form << ": the sort never asked for memory";
    }
}

template <typename T, typename Make>
std::vector<T> drawn(std::size_t n, unsigned seed, Make make)
{
    Random random(seed);
    std::vector<T> values;
    values.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        values.push_back(make(random, i));
    }
    return values;
}

TEST(MemoryShort, AllocatingFormsSortInPlace)
{
    for (const std::size_t n : LENGTHS) {
        const auto seed = static_cast<unsigned>(n);
        const auto ints = drawn<std::int32_t>(
            n, seed, [](Random& r, std::size_t) { return static_cast<std::int32_t>(r() % 50); });
        expect_sorted_without_memory(
            ints, [](auto& v) { msort::stable_sort(v.begin(), v.end()); }, std::less<>(), "int32");
        const auto doubles = drawn<double>(
            n, seed, [](Random& r, std::size_t) { return static_cast<double>(r() % 9) / 4; });
        expect_sorted_without_memory(
            doubles, [](auto& v) { msort::stable_sort(v.begin(), v.end(), std::greater<>()); },
            std::greater<>(), "double, descending");
        // Strings are built while memory can be had; their moves need none.
        const auto strings = drawn<std::string>(n, seed, [](Random& r, std::size_t i) {
            return std::string(r() % 3 + 20, static_cast<char>('a' + (r() % 4))) +
                   std::to_string(i);
        });
        const auto by_first = [](const std::string& a, const std::string& b) {
            return a[0] < b[0];
        };
        expect_sorted_without_memory(
            strings, [&](auto& v) { msort::stable_sort(v.begin(), v.end(), by_first); }, by_first,
            "strings by their first letter");
        const auto records = drawn<Record>(n, seed, [](Random& r, std::size_t i) {
            return Record{static_cast<std::int32_t>(r() % 7), static_cast<std::int32_t>(i)};
        });
        expect_sorted_without_memory(
            records,
            [](auto& v) { msort::stable_sort(v.begin(), v.end(), std::less<>(), &Record::key); },
            [](const Record& a, const Record& b) { return a.key < b.key; }, "records by key");
        const std::deque<std::int32_t> deque(ints.begin(), ints.end());
        expect_sorted_without_memory(
            deque, [](auto& v) { msort::stable_sort(v.begin(), v.end()); }, std::less<>(),
            "a deque");
        const IntIndexed<std::int32_t> int_indexed(ints.begin(), ints.end());
        expect_sorted_without_memory(
            int_indexed, [](auto& v) { msort::stable_sort(v.begin(), v.end(), std::greater<>()); },
            std::greater<>(), "int-indexed iterators");
#ifdef MSORT_HAS_RANGES
        expect_sorted_without_memory(
            strings, [&](auto& v) { msort::stable_sort(v, by_first); }, by_first, "the range form");
#endif
    }
}

TEST(MemoryShort, LentScratchFormsNeedNoMemory)
{
    const auto input = drawn<std::string>(5000, 1, [](Random& r, std::size_t i) {
        return std::string(20, static_cast<char>('a' + (r() % 26))) + std::to_string(i);
    });
    std::vector<std::string> expected = input;
    std::stable_sort(expected.begin(), expected.end());
    std::vector<std::string> values = input;
    std::vector<std::string> scratch(values.size());
    {
        const MemoryShort short_of_memory;
        msort::stable_sort(values.begin(), values.end(), scratch.begin());
#ifdef MSORT_HAS_RANGES
        msort::stable_sort(values, scratch, std::greater<>());
        msort::stable_sort(values, scratch);
#endif
    }
    EXPECT_EQ(values, expected);
}

// 8-bit integers are counted where they stand, in every form: no memory asked for. 16-bit
// ones with a lent scratch need none either; allocating, they sort in place without it.
TEST(MemoryShort, CountedIntegersNeedNoMemory)
{
    const auto bytes = drawn<std::uint8_t>(
        5000, 2, [](Random& r, std::size_t) { return static_cast<std::uint8_t>(r()); });
    const auto shorts = drawn<std::int16_t>(
        5000, 3, [](Random& r, std::size_t) { return static_cast<std::int16_t>(r()); });
    std::vector<std::uint8_t> sorted_bytes = bytes;
    std::stable_sort(sorted_bytes.begin(), sorted_bytes.end(), std::greater<>());
    std::vector<std::int16_t> sorted_shorts = shorts;
    std::stable_sort(sorted_shorts.begin(), sorted_shorts.end());
    std::vector<std::uint8_t> values = bytes;
    std::vector<std::int16_t> short_values = shorts;
    std::vector<std::int16_t> scratch(shorts.size());
    long refusals = 0;
    {
        const MemoryShort short_of_memory;
        msort::stable_sort(values.begin(), values.end(), std::greater<>());
        msort::stable_sort(short_values.begin(), short_values.end(), scratch.begin());
        refusals = refused.load();
    }
    EXPECT_EQ(values, sorted_bytes);
    EXPECT_EQ(short_values, sorted_shorts);
    EXPECT_EQ(refusals, 0);
    expect_sorted_without_memory(
        shorts, [](auto& v) { msort::stable_sort(v.begin(), v.end()); }, std::less<>(),
        "int16, allocating");
}

// Which calls on 8- and 16-bit integers ask for memory at all (using.md says the same):
// counted with a lent scratch, none; allocating, the 8-bit forms only below their counting
// size (a scratch of their own) and the 16-bit ones always (int32 arrays for the widening
// below theirs, a scratch of their own above); the policy forms, on more than one thread,
// for their threads' counts from the sizes where they count on threads. Each call sorts
// while every request is refused, so the result is checked too.
TEST(MemoryShort, CountedIntegersAskForMemoryWhereSaid)
{
    constexpr std::size_t MIN_8 = 96;             // counted below this: widened on the kernels
    constexpr std::size_t MIN_16 = 768;           // the same, for 16 bits
    constexpr std::size_t THREADS_8 = 1U << 23;   // counted on threads from here
    constexpr std::size_t THREADS_16 = 1U << 21;  // the same, for 16 bits
    enum class Form { lent, allocating, lent_on_threads, allocating_on_threads };
    struct Case {
        std::size_t count;
        Form form;
        bool eight_bits;
        bool asks;
    };
    const Case cases[] = {
        {MIN_8 - 1, Form::lent, true, false},
        {MIN_8 - 1, Form::allocating, true, true},
        {MIN_8, Form::allocating, true, false},
        {5000, Form::allocating, true, false},
        {MIN_16 - 1, Form::lent, false, false},
        {MIN_16 - 1, Form::allocating, false, true},
        {MIN_16, Form::lent, false, false},
        {MIN_16, Form::allocating, false, true},
        {THREADS_8 - 1, Form::allocating_on_threads, true, false},
        {THREADS_8, Form::allocating_on_threads, true, true},
        {THREADS_8, Form::lent_on_threads, true, true},
        {THREADS_16 - 1, Form::lent_on_threads, false, false},
        {THREADS_16, Form::lent_on_threads, false, true},
    };
    const auto check = [](const auto& input, const Case& c) {
        // The sorted order by counting, as the inputs reach 2^23 elements: each 16-bit
        // pattern's count, read in the order of the values (the sign bit flipped for int16).
        using Values = std::decay_t<decltype(input)>;
        using T = typename Values::value_type;
        constexpr unsigned SIGN = std::is_signed_v<T> ? 0x8000U : 0U;
        std::vector<std::size_t> counts(std::size_t{1} << 16);
        for (const T v : input) {
            ++counts[static_cast<std::uint16_t>(v) ^ SIGN];
        }
        Values expected;
        expected.reserve(input.size());
        for (std::size_t i = 0; i < counts.size(); ++i) {
            expected.insert(expected.end(), counts[i], static_cast<T>(i ^ SIGN));
        }
        auto values = input;
        Values scratch(input.size());
        long refusals = 0;
        {
            const MemoryShort short_of_memory;
            switch (c.form) {
            case Form::lent:
                msort::stable_sort(values.begin(), values.end(), scratch.begin());
                break;
            case Form::allocating: msort::stable_sort(values.begin(), values.end()); break;
            case Form::lent_on_threads:
                msort::stable_sort(msort::parallel(4), values.begin(), values.end(),
                                   scratch.begin());
                break;
            case Form::allocating_on_threads:
                msort::stable_sort(msort::parallel(4), values.begin(), values.end());
                break;
            }
            refusals = refused.load();
        }
        const char* type = c.eight_bits ? "uint8" : "int16";
        EXPECT_TRUE(values == expected) << type << ", " << c.count << ", form " << int(c.form);
        EXPECT_EQ(refusals > 0, c.asks) << type << ", " << c.count << " elements, form "
                                        << int(c.form) << ": " << refusals << " requests";
    };
    for (const Case& c : cases) {
        if (c.eight_bits) {
            check(drawn<std::uint8_t>(
                      c.count, 5,
                      [](Random& r, std::size_t) { return static_cast<std::uint8_t>(r()); }),
                  c);
        } else {
            check(drawn<std::int16_t>(
                      c.count, 6,
                      [](Random& r, std::size_t) { return static_cast<std::int16_t>(r()); }),
                  c);
        }
    }
}

// The parallel forms: with a lent scratch, where neither their bookkeeping nor a thread can
// be had, on the caller's thread with that scratch; without one, in place.
TEST(MemoryShort, ParallelFormsSortOnTheCallersThread)
{
    const auto ints = drawn<std::int32_t>(
        100003, 2, [](Random& r, std::size_t) { return static_cast<std::int32_t>(r() % 1000); });
    const auto records = drawn<Record>(100003, 3, [](Random& r, std::size_t i) {
        return Record{static_cast<std::int32_t>(r() % 1000), static_cast<std::int32_t>(i)};
    });
    const auto doubles = drawn<double>(
        100003, 4, [](Random& r, std::size_t) { return static_cast<double>(r() % 999) / 8; });
    const auto by_key = [](const Record& a, const Record& b) { return a.key < b.key; };
    std::vector<std::int32_t> int_scratch(ints.size());
    std::vector<Record> record_scratch(records.size());
    for (const unsigned threads : {2U, 4U, 0U}) {
        const auto policy = msort::parallel(threads);
        const auto lent = [&](auto& v) {
            msort::stable_sort(policy, v.begin(), v.end(), int_scratch.begin());
        };
        expect_sorted_without_memory(ints, lent, std::less<>(), "parallel, int32, lent scratch");
        const auto allocating_numbers = [&](auto& v) {
            msort::stable_sort(policy, v.begin(), v.end());
        };
        expect_sorted_without_memory(ints, allocating_numbers, std::less<>(),
                                     "parallel, int32, allocating");
        const auto descending = [&](auto& v) {
            msort::stable_sort(policy, v.begin(), v.end(), std::greater<>());
        };
        expect_sorted_without_memory(doubles, descending, std::greater<>(),
                                     "parallel, double, descending, allocating");
        const auto lent_records = [&](auto& v) {
            msort::stable_sort(policy, v.begin(), v.end(), record_scratch.begin(), std::less<>(),
                               &Record::key);
        };
        expect_sorted_without_memory(records, lent_records, by_key,
                                     "parallel, records, lent scratch");
        const auto allocating = [&](auto& v) {
            msort::stable_sort(policy, v.begin(), v.end(), std::less<>(), &Record::key);
        };
        expect_sorted_without_memory(records, allocating, by_key, "parallel, allocating");
    }
}

// ---- Throws while the sort works in place ------------------------------------------------

Countdown comparisons;

TEST(MemoryShort, ThrowsInPlaceLoseNothing)
{
    constexpr int COUNT = 300;
    const auto less = [](const Tracked& a, const Tracked& b) {
        comparisons.step();
        return a.key < b.key;
    };
    int thrown = 0;
    for (Countdown* counter : {&tracked_moves, &comparisons}) {
        for (int at = 1; at < 20000; at += 97) {
            Random random(static_cast<unsigned>(at));
            std::vector<Tracked> values;
            values.reserve(COUNT);
            for (int i = 0; i < COUNT; ++i) {
                values.emplace_back(static_cast<int>(random() % 10), i);
            }
            counter->arm(at);
            try {
                const MemoryShort short_of_memory;
                msort::stable_sort(values.begin(), values.end(), less);
            } catch (const std::runtime_error&) {
                ++thrown;
            }
            counter->disarm();
            const std::vector<int> ids = ids_of(values);
            for (int i = 0; i < COUNT; ++i) {
                ASSERT_EQ(ids[static_cast<std::size_t>(i)], i)
                    << (counter == &tracked_moves ? "move" : "comparison") << " " << at
                    << " threw: an element was lost";
            }
        }
    }
    EXPECT_GT(thrown, 10);
}

}  // namespace
