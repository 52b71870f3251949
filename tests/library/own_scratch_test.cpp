// The scratch of the forms that allocate one, as std::stable_sort's: no element of it
// default-constructed (types without a default constructor sort; one that counts its
// default constructions counts none; one whose default constructor throws sorts), every
// element made in it destroyed again, nothing lost where a move construction throws, and
// the alignment of an over-aligned type kept.

#include <merge_sort/parallel_sort.h>
#include <merge_sort/stable_sort.h>

#include <gtest/gtest.h>

#include "support/tracked.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using msort::detail::PARALLEL_THRESHOLD;

// Counts the live elements and the default constructions of the types below, and makes
// a move construction throw when `construction_throws` says so.
std::atomic<long> live{0};
std::atomic<long> default_constructions{0};
Countdown construction_throws;

// An element that the sort cannot default-construct, with a string that moves (so that a
// lost or doubled element shows), whose move construction may throw.
struct NoDefault {
    int key;         // NOLINT(misc-non-private-member-variables-in-classes)
    std::string id;  // NOLINT(misc-non-private-member-variables-in-classes)

    NoDefault(int k, int i) : key(k), id(std::to_string(i)) { ++live; }
    NoDefault(const NoDefault&) = delete;
    NoDefault& operator=(const NoDefault&) = delete;
    // Throws, where asked, before it changes anything.
    // NOLINTNEXTLINE(performance-noexcept-move-constructor,bugprone-exception-escape)
    NoDefault(NoDefault&& other)
        : key((construction_throws.step(), other.key)), id(std::move(other.id))
    {
        ++live;
    }
    NoDefault& operator=(NoDefault&& other) noexcept
    {
        key = other.key;
        id = std::move(other.id);
        return *this;
    }
    ~NoDefault() { --live; }
};

// An element that has a default constructor, which counts, and throws where asked.
struct Defaulted {
    static inline bool default_throws = false;
    int key = 0;  // NOLINT(misc-non-private-member-variables-in-classes)
    int id = -1;  // NOLINT(misc-non-private-member-variables-in-classes)

    Defaulted()
    {
        ++default_constructions;
        if (default_throws) {
            throw std::logic_error("default-constructed");
        }
    }
    Defaulted(int k, int i) : key(k), id(i) {}
};

// An element aligned beyond what operator new gives by default: its scratch comes from the
// aligned operator new, and the sanitized build's alignment checks see every access.
struct alignas(128) OverAligned {
    int key = 0;  // NOLINT(misc-non-private-member-variables-in-classes)
    int id = -1;  // NOLINT(misc-non-private-member-variables-in-classes)

    OverAligned(int k, int i) : key(k), id(i) {}
};

// n elements of T with keys of few values (ties show stability), in a Container.
template <typename T, typename Container = std::vector<T>>
Container input_of(std::size_t n)
{
    Container values;
    if constexpr (std::is_same_v<Container, std::vector<T>>) {
        values.reserve(n);
    }
    for (std::size_t i = 0; i < n; ++i) {
        values.emplace_back(static_cast<int>((i * 7919) % 13), static_cast<int>(i));
    }
    return values;
}

template <typename Container>
std::vector<std::string> ids_in_order(const Container& values)
{
    std::vector<std::string> ids;
    for (const auto& v : values) {
        if constexpr (std::is_same_v<decltype(v.id), std::string>) {
            ids.push_back(v.id);
        } else {
            ids.push_back(std::to_string(v.id));
        }
    }
    return ids;
}

// The ids that std::stable_sort puts in order, by key.
template <typename T>
std::vector<std::string> expected_ids(std::size_t n)
{
    auto values = input_of<T>(n);
    std::stable_sort(values.begin(), values.end(),
                     [](const T& a, const T& b) { return a.key < b.key; });
    return ids_in_order(values);
}

// Each allocating form, by key, of n elements; the name says which.
template <typename T>
void each_allocating_form(
    std::size_t n, const std::function<void(const char*, const std::function<void()>&,
                                            const std::function<std::vector<std::string>()>&)>& run)
{
    const auto by_key = [](int a, int b) { return a < b; };
    {
        auto values = input_of<T>(n);
        run(
            "iterators", [&] { msort::stable_sort(values.begin(), values.end(), by_key, &T::key); },
            [&] { return ids_in_order(values); });
    }
    {
        auto values = input_of<T, std::deque<T>>(n);
        run(
            "deque",
            [&] { msort::stable_sort(values.begin(), values.end(), std::less<>{}, &T::key); },
            [&] { return ids_in_order(values); });
    }
    {
        auto values = input_of<T>(n);
        run(
            "policy",
            [&] {
                msort::stable_sort(msort::parallel(3), values.begin(), values.end(), by_key,
                                   &T::key);
            },
            [&] { return ids_in_order(values); });
    }
#ifdef MSORT_HAS_RANGES
    {
        auto values = input_of<T>(n);
        run(
            "range", [&] { msort::stable_sort(values, std::ranges::less{}, &T::key); },
            [&] { return ids_in_order(values); });
    }
    {
        auto values = input_of<T>(n);
        run(
            "policy, range",
            [&] { msort::stable_sort(msort::parallel(3), values, std::ranges::less{}, &T::key); },
            [&] { return ids_in_order(values); });
    }
#endif
}

const std::size_t LENGTHS[] = {
    0, 1, 2, 3, 31, 32, 100, 1000, static_cast<std::size_t>(PARALLEL_THRESHOLD) + 17};

TEST(OwnScratch, TypesWithoutADefaultConstructorSortAndLeaveNothingAlive)
{
    for (const std::size_t n : LENGTHS) {
        const auto expected = expected_ids<NoDefault>(n);
        each_allocating_form<NoDefault>(
            n, [&](const char* form, const auto& sort, const auto& ids) {
                const long before = live.load();
                sort();
                EXPECT_EQ(live.load(), before) << form << ", " << n << " elements";
                EXPECT_EQ(ids(), expected) << form << ", " << n << " elements";
            });
    }
}

TEST(OwnScratch, NoElementIsDefaultConstructed)
{
    for (const bool throws : {false, true}) {
        Defaulted::default_throws = throws;
        for (const std::size_t n : LENGTHS) {
            const auto expected = expected_ids<Defaulted>(n);
            each_allocating_form<Defaulted>(
                n, [&](const char* form, const auto& sort, const auto& ids) {
                    default_constructions = 0;
                    EXPECT_NO_THROW(sort()) << form << ", " << n << " elements";
                    EXPECT_EQ(default_constructions.load(), 0) << form << ", " << n << " elements";
                    EXPECT_EQ(ids(), expected) << form << ", " << n << " elements";
                });
        }
    }
    Defaulted::default_throws = false;
}

TEST(OwnScratch, OverAlignedElementsSortInAScratchOfTheirAlignment)
{
    static_assert(alignof(OverAligned) > __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    for (const std::size_t n : LENGTHS) {
        // The order std::stable_sort gives the same keys and ids in a type of plain
        // alignment: GCC 12's std::stable_sort takes its own buffer without the type's
        // alignment, which the sanitizers report.
        const auto expected = expected_ids<Defaulted>(n);
        each_allocating_form<OverAligned>(
            n, [&](const char* form, const auto& sort, const auto& ids) {
                sort();
                EXPECT_EQ(ids(), expected) << form << ", " << n << " elements";
            });
    }
}

// A move construction that throws, at many points of the sort (among them while the
// scratch is being made): the exception reaches the caller, every element is in the
// range once, and every element made is destroyed.
TEST(OwnScratch, AThrowingMoveConstructionLosesNothing)
{
    constexpr std::size_t N = 300;
    std::vector<std::string> all(N);
    for (std::size_t i = 0; i < N; ++i) {
        all[i] = std::to_string(i);
    }
    std::sort(all.begin(), all.end());
    int thrown = 0;
    for (long at = 1; at < 1500; at += 11) {
        each_allocating_form<NoDefault>(
            N, [&](const char* form, const auto& sort, const auto& ids) {
                const long before = live.load();
                construction_throws.arm(at);
                try {
                    sort();
                } catch (const std::runtime_error&) {
                    ++thrown;
                }
                construction_throws.disarm();
                auto left = ids();
                std::sort(left.begin(), left.end());
                ASSERT_EQ(left, all) << form << ", throw at construction " << at;
                EXPECT_EQ(live.load(), before) << form << ", throw at construction " << at;
            });
    }
    EXPECT_GT(thrown, 50) << "the countdown should reach zero inside many sorts";
}

}  // namespace
