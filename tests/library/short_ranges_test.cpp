// Every form on 0, 1 and 2 elements, against std::stable_sort: nothing may read or form a
// reference through the iterators of an empty range (an empty std::vector's are null, or
// past-the-end). Built with libstdc++'s debug mode where the library is libstdc++, whose
// iterators abort on such a dereference, and with the sanitizers of the test build, whose
// UndefinedBehaviorSanitizer reports a reference bound to null.

#include <merge_sort/parallel_sort.h>
#include <merge_sort/stable_sort.h>

#include <gtest/gtest.h>

#include "support/std_policies.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <numeric>
#include <vector>

#ifdef MSORT_HAS_RANGES
#include <ranges>
#endif

namespace {

// The payload holds the element's index in the input, while the orders used below look at `key`
// alone, so a record can be traced to where it came from.
struct Record {
    std::int64_t key;
    int payload;
};

// Compares the payload as well, so `same` rejects a result whose keys are in order but whose
// records were mixed up. `std::vector`'s own `==` relies on this operator.
bool operator==(const Record& a, const Record& b)
{
    return a.key == b.key && a.payload == b.payload;
}

// Inputs of n elements with ties (so that stability shows), made from small keys.
template <typename T>
std::vector<T> input_of(std::size_t n)
{
    std::vector<T> values;
    // With two elements the input is {7, 3}: an ascending sort must exchange them and a descending
    // one must leave them, so both outcomes are met. Both keys fit the narrowest type tested,
    // `std::uint8_t`.
    const std::int64_t keys[] = {7, 3};
    for (std::size_t i = 0; i < n; ++i) {
        // A record needs its index as payload, which the cast in the other branch has no way to
        // supply.
        if constexpr (std::is_same_v<T, Record>) {
            values.push_back(Record{keys[i % 2], static_cast<int>(i)});
        } else {
            values.push_back(static_cast<T>(keys[i % 2]));
        }
    }
    return values;
}

// Doubles compared by their bytes' meaning: NaNs equal to NaNs.
template <typename T>
bool same(const std::vector<T>& a, const std::vector<T>& b)
{
    if constexpr (std::is_floating_point_v<T>) {
        // Passing both ends of both vectors makes a difference in length count as unequal instead
        // of reading past the shorter one. Zeros of opposite sign compare equal here.
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](T x, T y) { return (std::isnan(x) && std::isnan(y)) || x == y; });
    } else {
        return a == b;
    }
}

// Runs every sorting form on inputs of 0, 1 and 2 elements, each against std::stable_sort
// by the same order. `policy` is any policy the parallel forms take.
template <typename T, typename Comp, typename Proj, typename Policy>
void sorts_short_ranges(Comp comp, Proj proj, const Policy& policy)
{
    // Folds `comp` and `proj` into the single comparator that the standard algorithms take.
    // `std::invoke` is needed because `proj` may be a pointer to member such as `&Record::key`,
    // which cannot be called with plain parentheses.
    const auto by = [&](const T& a, const T& b) {
        return std::invoke(comp, std::invoke(proj, a), std::invoke(proj, b));
    };
    for (std::size_t n = 0; n <= 2; ++n) {
        std::vector<T> expected = input_of<T>(n);
        std::stable_sort(expected.begin(), expected.end(), by);
        // Each form sorts in place, so each gets a fresh input; otherwise every form after the
        // first would be handed sorted values. EXPECT rather than ASSERT lets the remaining forms
        // run after a failure, and the message tells which form and length it was.
        const auto check = [&](const char* form, auto sort) {
            std::vector<T> values = input_of<T>(n);
            sort(values);
            EXPECT_TRUE(same(values, expected)) << form << " on " << n << " elements";
        };
        // The scratch is as long as the input, so at n = 0 both vectors are empty and the sort
        // receives two empty-range iterators. The returned iterator must be the end of the values,
        // not of the scratch.
        check("lent", [&](std::vector<T>& v) {
            std::vector<T> scratch(v.size());
            EXPECT_EQ(msort::stable_sort(v.begin(), v.end(), scratch.begin(), comp, proj), v.end());
        });
        check("lent, scratch with an end", [&](std::vector<T>& v) {
            std::vector<T> scratch(v.size());
            EXPECT_EQ(
                msort::stable_sort(v.begin(), v.end(), scratch.begin(), scratch.end(), comp, proj),
                v.end());
        });
        check("allocating", [&](std::vector<T>& v) {
            EXPECT_EQ(msort::stable_sort(v.begin(), v.end(), comp, proj), v.end());
        });
        check("policy, lent", [&](std::vector<T>& v) {
            std::vector<T> scratch(v.size());
            EXPECT_EQ(msort::stable_sort(policy, v.begin(), v.end(), scratch.begin(), comp, proj),
                      v.end());
        });
        check("policy, scratch with an end", [&](std::vector<T>& v) {
            std::vector<T> scratch(v.size());
            EXPECT_EQ(msort::stable_sort(policy, v.begin(), v.end(), scratch.begin(), scratch.end(),
                                         comp, proj),
                      v.end());
        });
        check("policy, allocating", [&](std::vector<T>& v) {
            EXPECT_EQ(msort::stable_sort(policy, v.begin(), v.end(), comp, proj), v.end());
        });
#ifdef MSORT_HAS_RANGES
        // The range forms take the vectors themselves, yet must still return an iterator equal to
        // `v.end()`.
        check("range, lent", [&](std::vector<T>& v) {
            std::vector<T> scratch(v.size());
            EXPECT_EQ(msort::stable_sort(v, scratch, comp, proj), v.end());
        });
        check("range, allocating",
              [&](std::vector<T>& v) { EXPECT_EQ(msort::stable_sort(v, comp, proj), v.end()); });
        check("policy, range, lent", [&](std::vector<T>& v) {
            std::vector<T> scratch(v.size());
            EXPECT_EQ(msort::stable_sort(policy, v, scratch, comp, proj), v.end());
        });
        check("policy, range, allocating", [&](std::vector<T>& v) {
            EXPECT_EQ(msort::stable_sort(policy, v, comp, proj), v.end());
        });
#endif

        // The order as positions, and values carried along by their keys.
        const std::vector<T> input = input_of<T>(n);
        // The reference permutation: position i holds the index of the input element that belongs
        // at place i. For {7, 3} it is {1, 0} under an ascending order and {0, 1} under a
        // descending one.
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), std::size_t{0});
        // Only the indices move; the comparator looks the elements up in `input`, which is const
        // and so keeps every index valid.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return by(input[a], input[b]); });
        // The keys are passed as const, so an argsort can deliver its result only through `out`,
        // which already has the n elements it writes to.
        const auto check_argsort = [&](const char* form, auto argsort) {
            std::vector<std::size_t> out(n);
            argsort(input, out);
            EXPECT_EQ(out, order) << form << " on " << n << " elements";
        };
        check_argsort("argsort", [&](const std::vector<T>& v, std::vector<std::size_t>& out) {
            EXPECT_EQ(msort::stable_argsort(v.begin(), v.end(), out.begin(), comp, proj),
                      out.end());
        });
        check_argsort("policy, argsort", [&](const std::vector<T>& v,
                                             std::vector<std::size_t>& out) {
            EXPECT_EQ(msort::stable_argsort(policy, v.begin(), v.end(), out.begin(), comp, proj),
                      out.end());
        });
#ifdef MSORT_HAS_RANGES
        check_argsort("range, argsort",
                      [&](const std::vector<T>& v, std::vector<std::size_t>& out) {
                          EXPECT_EQ(msort::stable_argsort(v, out, comp, proj), out.end());
                      });
        check_argsort("policy, range, argsort",
                      [&](const std::vector<T>& v, std::vector<std::size_t>& out) {
                          EXPECT_EQ(msort::stable_argsort(policy, v, out, comp, proj), out.end());
                      });
#endif
        // The values start as 0, 1, ..., so after the sort they must spell out `order`: each one
        // has travelled with its key. For {7, 3} ascending, the keys become {3, 7} and the values
        // {1, 0}.
        const auto check_by_key = [&](const char* form, auto sort_by_key) {
            std::vector<T> keys = input;
            std::vector<int> values(n);
            std::iota(values.begin(), values.end(), 0);
            sort_by_key(keys, values);
            EXPECT_TRUE(same(keys, expected)) << form << " on " << n << " elements";
            // The values are `int` and the positions `std::size_t`, so they are compared through a
            // cast, element by element, instead of with the vectors' `==`.
            EXPECT_TRUE(
                std::equal(values.begin(), values.end(), order.begin(), order.end(),
                           [](int a, std::size_t b) { return static_cast<std::size_t>(a) == b; }))
                << form << " on " << n << " elements";
        };
        check_by_key("sort_by_key", [&](std::vector<T>& keys, std::vector<int>& values) {
            // Two sequences are rearranged, so the result carries two ends, and each must match
            // its own vector.
            const auto ends =
                msort::stable_sort_by_key(keys.begin(), keys.end(), values.begin(), comp, proj);
            EXPECT_EQ(ends.keys_end, keys.end());
            EXPECT_EQ(ends.values_end, values.end());
        });
        check_by_key("policy, sort_by_key", [&](std::vector<T>& keys, std::vector<int>& values) {
            const auto ends = msort::stable_sort_by_key(policy, keys.begin(), keys.end(),
                                                        values.begin(), comp, proj);
            EXPECT_EQ(ends.keys_end, keys.end());
            EXPECT_EQ(ends.values_end, values.end());
        });
#ifdef MSORT_HAS_RANGES
        check_by_key("range, sort_by_key", [&](std::vector<T>& keys, std::vector<int>& values) {
            const auto ends = msort::stable_sort_by_key(keys, values, comp, proj);
            EXPECT_EQ(ends.keys_end, keys.end());
            EXPECT_EQ(ends.values_end, values.end());
        });
        check_by_key(
            "policy, range, sort_by_key", [&](std::vector<T>& keys, std::vector<int>& values) {
                const auto ends = msort::stable_sort_by_key(policy, keys, values, comp, proj);
                EXPECT_EQ(ends.keys_end, keys.end());
                EXPECT_EQ(ends.values_end, values.end());
            });
#endif
    }
}

// Each type and order under each policy: the policy type changes which code runs.
template <typename Policy>
void every_type_and_order(const Policy& policy)
{
    const msort::identity none;
    sorts_short_ranges<int>(std::less<>{}, none, policy);
    sorts_short_ranges<int>(std::greater<>{}, none, policy);
    // The comparator here is tied to one type, unlike the transparent `std::less<>` above: the
    // same order, but a different comparator type for the library to handle.
    sorts_short_ranges<std::int64_t>(std::less<std::int64_t>{}, none, policy);
    sorts_short_ranges<std::int16_t>(std::less<>{}, none, policy);
    sorts_short_ranges<std::uint8_t>(std::greater<>{}, none, policy);
    sorts_short_ranges<double>(std::less<>{}, none, policy);
    sorts_short_ranges<double>(std::greater<>{}, none, policy);
    // The values are still 7 and 3, with no NaN among them; these three calls cover the comparator
    // types on short input.
    sorts_short_ranges<float>(msort::total_order{}, none, policy);
    sorts_short_ranges<double>(msort::nan_last{}, none, policy);
    sorts_short_ranges<double>(msort::nan_last_descending{}, none, policy);
    // The projection hands `comp` the bare 64-bit key. The lambda further down gives the same
    // ascending order from whole records, with nothing projected.
    sorts_short_ranges<Record>(std::less<>{}, &Record::key, policy);
    sorts_short_ranges<Record>(std::greater<>{}, &Record::key, policy);
    sorts_short_ranges<Record>([](const Record& a, const Record& b) { return a.key < b.key; }, none,
                               policy);
}

TEST(ShortRanges, EveryFormUnderOurPolicy)
{
    // The thread count is a run-time argument, so both calls share one instantiation of the
    // template and differ only in the count, two and then one.
    every_type_and_order(msort::parallel(2));
    every_type_and_order(msort::parallel(1));
}

#ifdef MSORT_HAS_STD_POLICIES
TEST(ShortRanges, EveryFormUnderTheStandardPolicies)
{
    // Each standard policy is a type of its own, so each call instantiates the whole set of forms
    // again.
    every_type_and_order(policies::seq);
    every_type_and_order(policies::par);
    every_type_and_order(policies::par_unseq);
}
#endif

}  // namespace
