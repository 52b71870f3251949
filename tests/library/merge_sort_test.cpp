// The merge sort through its public header, and each merge on its own, against the
// standard library's stable sort, std::merge and a plain reference merge: on every merge
// path this processor can take (the scalar one everywhere, a vector one where there is
// one).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <merge_sort/merge_sort.h>
#include "support/vector_paths.h"
#include "test_seams.h"

namespace {

using Values = std::vector<std::int32_t>;
using merge_sort_detail::VectorPath;

constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();

// The two arrays the sort works on, each between guard elements that must stay as
// they are, so that a stray write past either end shows (a stray read shows in a wrong
// result, or to AddressSanitizer). The guards are of an odd
// length, so that the lent arrays start at addresses that no vector width divides.
class GuardedArrays {
public:
    static constexpr std::size_t GUARD = 17;
    static constexpr std::int32_t VALUES_GUARD = 0x5EA1ED00;
    static constexpr std::int32_t SCRATCH_GUARD = -0x5EA1ED00;

    explicit GuardedArrays(const Values& input)
        : values_(input.size() + 2 * GUARD, VALUES_GUARD),
          scratch_(input.size() + 2 * GUARD, SCRATCH_GUARD)
    {
        std::copy(input.begin(), input.end(), values());
    }

    std::int32_t* values() { return values_.data() + GUARD; }
    std::int32_t* scratch() { return scratch_.data() + GUARD; }
    [[nodiscard]] std::int32_t count() const
    {
        return static_cast<std::int32_t>(values_.size() - 2 * GUARD);
    }

    [[nodiscard]] Values values_range(std::int32_t from, std::int32_t to) const
    {
        return slice(values_, from, to);
    }
    [[nodiscard]] Values scratch_range(std::int32_t from, std::int32_t to) const
    {
        return slice(scratch_, from, to);
    }

    // Whether every element outside [from, to] (indices into the lent arrays) of either
    // array is as it was: the guards, and for a merge the rest of the arrays too.
    [[nodiscard]] testing::AssertionResult untouched_outside(std::int32_t from, std::int32_t to,
                                                             const Values& original_values,
                                                             const Values& original_scratch) const
    {
        for (std::size_t i = 0; i < values_.size(); ++i) {
            const auto index = static_cast<std::int32_t>(i) - static_cast<std::int32_t>(GUARD);
            if (index >= from && index <= to) {
                continue;
            }
            if (values_[i] != original_values[i]) {
                return testing::AssertionFailure() << "values[" << index << "] was changed";
            }
            if (scratch_[i] != original_scratch[i]) {
                return testing::AssertionFailure() << "scratch[" << index << "] was changed";
            }
        }
        return testing::AssertionSuccess();
    }

    [[nodiscard]] const Values& raw_values() const { return values_; }
    [[nodiscard]] const Values& raw_scratch() const { return scratch_; }

private:
    static Values slice(const Values& all, std::int32_t from, std::int32_t to)
    {
        return {all.begin() + from + static_cast<std::ptrdiff_t>(GUARD),
                all.begin() + to + 1 + static_cast<std::ptrdiff_t>(GUARD)};
    }

    Values values_;
    Values scratch_;
};

// ---- Whole sorts, through the public header --------------------------------------------

struct Pattern {
    const char* name;
    std::function<std::int32_t(std::size_t index, std::size_t count, std::mt19937& random)> value;
};

const Pattern PATTERNS[] = {
    {"random_full_range",
     [](std::size_t, std::size_t, std::mt19937& r) { return static_cast<std::int32_t>(r()); }},
    {"many_ties",
     [](std::size_t, std::size_t, std::mt19937& r) { return static_cast<std::int32_t>(r() % 4); }},
    {"ascending",
     [](std::size_t i, std::size_t, std::mt19937&) { return static_cast<std::int32_t>(i) - 1000; }},
    {"descending",
     [](std::size_t i, std::size_t n, std::mt19937&) { return static_cast<std::int32_t>(n - i); }},
    {"negatives_and_zero",
     [](std::size_t, std::size_t, std::mt19937& r) {
         return static_cast<std::int32_t>(r() % 101) - 100;
     }},
    {"extremes",
     [](std::size_t, std::size_t, std::mt19937& r) {
         const std::int32_t choices[] = {MIN, MIN + 1, -1, 0, 1, MAX - 1, MAX};
         return choices[r() % 7];
     }},
    {"organ_pipe", [](std::size_t i, std::size_t n,
                      std::mt19937&) { return static_cast<std::int32_t>(i < n / 2 ? i : n - i); }},
    {"nearly_sorted",
     [](std::size_t i, std::size_t, std::mt19937& r) {
         return r() % 50 == 0 ? static_cast<std::int32_t>(r() % 1000)
                              : static_cast<std::int32_t>(i);
     }},
    {"sawtooth",
     [](std::size_t i, std::size_t, std::mt19937&) { return static_cast<std::int32_t>(i % 37); }},
    {"long_equal_stretches", [](std::size_t i, std::size_t,
                                std::mt19937&) { return static_cast<std::int32_t>((i / 29) % 5); }},
};

// Odd and even lengths on both sides of the powers of two, a few non-round ones, and
// one large array.
const std::size_t LENGTHS[] = {2,   3,    4,    5,    6,    7,    8,    9,     10,
                               11,  15,   16,   17,   31,   32,   33,   63,    64,
                               65,  99,   100,  127,  128,  129,  130,  255,   256,
                               257, 1000, 1023, 1024, 1025, 4099, 9999, 65536, 100003};

struct SortCase {
    VectorPath path;
    const Pattern* pattern;
    std::size_t length;
};

std::string name_of(const SortCase& c)
{
    return std::string(merge_sort_detail::vector_path_name(c.path)) + "_" + c.pattern->name + "_" +
           std::to_string(c.length);
}

// Names the case in test output, instead of a dump of its bytes.
void PrintTo(const SortCase& c, std::ostream* out) { *out << name_of(c); }

std::vector<SortCase> all_sort_cases()
{
    std::vector<SortCase> cases;
    for (const VectorPath path : available_paths()) {
        for (const Pattern& pattern : PATTERNS) {
            for (const std::size_t length : LENGTHS) {
                cases.push_back({path, &pattern, length});
            }
        }
    }
    return cases;
}

class MergeSortAgainstStableSort : public testing::TestWithParam<SortCase> {};

TEST_P(MergeSortAgainstStableSort, SortsValuesFillsScratchAndStaysInBounds)
{
    const SortCase& c = GetParam();
    std::mt19937 random(static_cast<std::mt19937::result_type>(c.length * 7919 + 17));
    Values input(c.length);
    for (std::size_t i = 0; i < c.length; ++i) {
        input[i] = c.pattern->value(i, c.length, random);
    }
    Values expected = input;
    std::stable_sort(expected.begin(), expected.end());

    GuardedArrays arrays(input);
    const Values original_values = arrays.raw_values();
    const Values original_scratch = arrays.raw_scratch();
    merge_sort_detail::merge_sort_on(c.path, arrays.values(), arrays.scratch(), arrays.count());

    const std::int32_t last = arrays.count() - 1;
    EXPECT_EQ(arrays.values_range(0, last), expected);
    // The last merge spans the whole range, so scratch ends up holding the result too.
    EXPECT_EQ(arrays.scratch_range(0, last), expected);
    EXPECT_TRUE(arrays.untouched_outside(0, last, original_values, original_scratch));
}

INSTANTIATE_TEST_SUITE_P(Patterns, MergeSortAgainstStableSort, testing::ValuesIn(all_sort_cases()),
                         [](const testing::TestParamInfo<SortCase>& test) {
                             return name_of(test.param);
                         });

TEST(MergeSort, CountsBelowTwoTouchNothing)
{
    const Values input = {5, 3, 9, 1};
    for (const std::int32_t count : {1, 0, -1, -1000, MIN}) {
        GuardedArrays arrays(input);
        const Values original_values = arrays.raw_values();
        const Values original_scratch = arrays.raw_scratch();
        merge_sort(arrays.values(), arrays.scratch(), count);
        EXPECT_EQ(arrays.raw_values(), original_values) << "count " << count;
        EXPECT_EQ(arrays.raw_scratch(), original_scratch) << "count " << count;
    }
    // With nothing to sort, the arrays are not even looked at.
    merge_sort(nullptr, nullptr, 0);
    merge_sort(nullptr, nullptr, MIN);
}

TEST(MergeSort, SortsOnlyTheFirstCountElements)
{
    GuardedArrays arrays({9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    const Values original_values = arrays.raw_values();
    const Values original_scratch = arrays.raw_scratch();
    merge_sort(arrays.values(), arrays.scratch(), 6);
    EXPECT_EQ(arrays.values_range(0, 9), (Values{4, 5, 6, 7, 8, 9, 3, 2, 1, 0}));
    EXPECT_EQ(arrays.scratch_range(0, 5), (Values{4, 5, 6, 7, 8, 9}));
    EXPECT_TRUE(arrays.untouched_outside(0, 5, original_values, original_scratch));
}

// Where scratch lies against values, modulo a 4 KiB page, decides how the copies
// between them are made; every placement must give the same result.
TEST(MergeSort, WorksWithScratchAtAnyPlacementInOneBuffer)
{
    constexpr std::int32_t COUNT = 3001;
    constexpr std::size_t PAGE_ELEMENTS = 1024;
    std::mt19937 random(42);
    Values shuffled(COUNT);
    for (std::int32_t& value : shuffled) {
        value = static_cast<std::int32_t>(random());
    }
    Values ascending_input(COUNT);
    std::iota(ascending_input.begin(), ascending_input.end(), -1500);
    Values descending_input(ascending_input.rbegin(), ascending_input.rend());

    for (const VectorPath path : available_paths()) {
        for (const Values* input : {&shuffled, &ascending_input, &descending_input}) {
            Values expected = *input;
            std::sort(expected.begin(), expected.end());
            // scratch this many bytes past values, modulo 4 KiB; the copies back go the
            // other way, 4096 minus this.
            for (const std::size_t phase :
                 {0U, 4U, 16U, 28U, 32U, 60U, 64U, 2048U, 4032U, 4064U, 4080U, 4092U}) {
                Values buffer(6 * PAGE_ELEMENTS + 2 * static_cast<std::size_t>(COUNT), 77);
                std::int32_t* values = buffer.data() + 1;
                std::int32_t* scratch = values + 4 * PAGE_ELEMENTS + phase / sizeof(std::int32_t);
                std::copy(input->begin(), input->end(), values);
                merge_sort_detail::merge_sort_on(path, values, scratch, COUNT);
                const std::string where = std::string(merge_sort_detail::vector_path_name(path)) +
                                          ", phase " + std::to_string(phase);
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), values)) << where;
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), scratch)) << where;
                EXPECT_EQ(buffer.front(), 77);
                EXPECT_TRUE(std::all_of(values + COUNT, scratch, [](std::int32_t v) {
                    return v == 77;
                })) << where;
                EXPECT_TRUE(std::all_of(scratch + COUNT, buffer.data() + buffer.size(),
                                        [](std::int32_t v) { return v == 77; }))
                    << where;
            }
        }
    }
}

// The sort takes the fastest path the processor has: where a vector path is available,
// a run that took the scalar one would pass every other test here, only slower.
TEST(VectorPaths, TheSortTakesTheVectorPathWhereTheProcessorHasOne)
{
    const VectorPath chosen = merge_sort_detail::chosen_vector_path();
    RecordProperty("merge_path", merge_sort_detail::vector_path_name(chosen));
    std::cout << "vector path: " << merge_sort_detail::vector_path_name(chosen) << "\n";
    const std::vector<VectorPath> paths = available_paths();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.front(), VectorPath::scalar);
    EXPECT_EQ(chosen, paths.back());
    if (paths.size() < 2) {
        GTEST_SKIP() << "this processor has no vector path; only the scalar one was tested";
    }
}

// ---- Each merge on its own -------------------------------------------------------------

// The merge written out step by step: into scratch from the front, ties to the left
// run, then the whole range copied back.
void reference_merge(Values& values, Values& scratch, std::size_t left_pos, std::size_t right_pos,
                     std::size_t right_end)
{
    std::size_t left = left_pos;
    std::size_t right = right_pos;
    std::size_t pos = left_pos;
    while (left < right_pos && right <= right_end) {
        scratch[pos++] = values[left] <= values[right] ? values[left++] : values[right++];
    }
    while (left < right_pos) {
        scratch[pos++] = values[left++];
    }
    while (right <= right_end) {
        scratch[pos++] = values[right++];
    }
    std::copy(scratch.begin() + static_cast<std::ptrdiff_t>(left_pos),
              scratch.begin() + static_cast<std::ptrdiff_t>(right_end) + 1,
              values.begin() + static_cast<std::ptrdiff_t>(left_pos));
}

// How the two runs of a merge relate to each other.
struct RunShape {
    const char* name;
    // Builds the two ascending runs from a source of random numbers.
    std::function<void(Values& left, Values& right, std::mt19937& random)> build;
};

Values ascending(std::size_t count, const std::function<std::int32_t(std::size_t)>& value)
{
    Values run(count);
    for (std::size_t i = 0; i < count; ++i) {
        run[i] = value(i);
    }
    std::sort(run.begin(), run.end());
    return run;
}

const RunShape RUN_SHAPES[] = {
    {"interleaved",
     [](Values& l, Values& r, std::mt19937& g) {
         l = ascending(l.size(),
                       [&](std::size_t) { return static_cast<std::int32_t>(g() % 1000); });
         r = ascending(r.size(),
                       [&](std::size_t) { return static_cast<std::int32_t>(g() % 1000); });
     }},
    {"already_in_order",
     [](Values& l, Values& r, std::mt19937&) {
         l = ascending(l.size(), [](std::size_t i) { return static_cast<std::int32_t>(i); });
         r = ascending(r.size(),
                       [&](std::size_t i) { return static_cast<std::int32_t>(l.size() + i); });
     }},
    {"in_order_with_tie_at_the_seam",
     [](Values& l, Values& r, std::mt19937&) {
         l = ascending(l.size(), [](std::size_t i) { return static_cast<std::int32_t>(i); });
         r = ascending(r.size(),
                       [&](std::size_t i) { return static_cast<std::int32_t>(l.size() - 1 + i); });
     }},
    {"right_wholly_first",
     [](Values& l, Values& r, std::mt19937&) {
         l = ascending(l.size(),
                       [&](std::size_t i) { return static_cast<std::int32_t>(r.size() + i); });
         r = ascending(r.size(), [](std::size_t i) { return static_cast<std::int32_t>(i); });
     }},
    {"right_first_but_for_a_tie",
     [](Values& l, Values& r, std::mt19937&) {
         l = ascending(l.size(),
                       [&](std::size_t i) { return static_cast<std::int32_t>(r.size() - 1 + i); });
         r = ascending(r.size(), [](std::size_t i) { return static_cast<std::int32_t>(i); });
     }},
    {"all_equal",
     [](Values& l, Values& r, std::mt19937&) {
         std::fill(l.begin(), l.end(), 7);
         std::fill(r.begin(), r.end(), 7);
     }},
    {"ties_across_runs",
     [](Values& l, Values& r, std::mt19937& g) {
         l = ascending(l.size(), [&](std::size_t) { return static_cast<std::int32_t>(g() % 5); });
         r = ascending(r.size(), [&](std::size_t) { return static_cast<std::int32_t>(g() % 5); });
     }},
    {"alternating_blocks",
     [](Values& l, Values& r, std::mt19937&) {
         // Stretches of 11 from one run, then 11 from the other.
         l = ascending(l.size(), [](std::size_t i) {
             return static_cast<std::int32_t>((i / 11) * 22 + i % 11);
         });
         r = ascending(r.size(), [](std::size_t i) {
             return static_cast<std::int32_t>((i / 11) * 22 + 11 + i % 11);
         });
     }},
    {"long_stretch_then_interleaved",
     [](Values& l, Values& r, std::mt19937& g) {
         l = ascending(l.size(), [&](std::size_t i) {
             return static_cast<std::int32_t>(i < 40 ? i : 40 + g() % 500);
         });
         r = ascending(r.size(),
                       [&](std::size_t) { return static_cast<std::int32_t>(40 + g() % 500); });
     }},
    {"one_outlier_each_end",
     [](Values& l, Values& r, std::mt19937&) {
         l = ascending(l.size(), [](std::size_t i) {
             return static_cast<std::int32_t>(i == 0 ? 1000000 : i);
         });
         r = ascending(r.size(), [&](std::size_t i) {
             return i == 0 ? -5 : static_cast<std::int32_t>(l.size() + i);
         });
     }},
    {"extremes",
     [](Values& l, Values& r, std::mt19937& g) {
         const std::int32_t choices[] = {MIN, MIN + 1, -1, 0, 1, MAX - 1, MAX};
         l = ascending(l.size(), [&](std::size_t) { return choices[g() % 7]; });
         r = ascending(r.size(), [&](std::size_t) { return choices[g() % 7]; });
     }},
    // The vector kernels fill the lanes past a run's end with the largest value: real
    // ones must not be mistaken for them.
    {"all_max",
     [](Values& l, Values& r, std::mt19937&) {
         std::fill(l.begin(), l.end(), MAX);
         std::fill(r.begin(), r.end(), MAX);
     }},
    {"all_min",
     [](Values& l, Values& r, std::mt19937&) {
         std::fill(l.begin(), l.end(), MIN);
         std::fill(r.begin(), r.end(), MIN);
     }},
    {"min_run_and_max_run",
     [](Values& l, Values& r, std::mt19937&) {
         std::fill(l.begin(), l.end(), MAX);
         std::fill(r.begin(), r.end(), MIN);
     }},
    {"max_tails",
     [](Values& l, Values& r, std::mt19937& g) {
         l = ascending(l.size(), [&](std::size_t i) {
             return i % 3 == 0 ? MAX : static_cast<std::int32_t>(g() % 100);
         });
         r = ascending(r.size(), [&](std::size_t i) {
             return i % 4 == 0 ? MAX : static_cast<std::int32_t>(g() % 100);
         });
     }},
    // Nearly sorted: one run's stretch broken by a few strays of the other.
    {"few_strays",
     [](Values& l, Values& r, std::mt19937& g) {
         l = ascending(l.size(), [&](std::size_t i) {
             return g() % 40 == 0 ? static_cast<std::int32_t>(g() % 4000)
                                  : static_cast<std::int32_t>(i);
         });
         r = ascending(r.size(), [&](std::size_t i) {
             return g() % 40 == 0 ? static_cast<std::int32_t>(g() % 4000)
                                  : static_cast<std::int32_t>(2000 + i);
         });
     }},
};

// The left run gets the extra element of an odd merge, as the halving gives it. The
// lengths lie on both sides of the vector kernels' limits: one, two, four and eight
// vectors, merges in registers and streamed ones.
const std::size_t MERGE_LENGTHS[] = {2,   3,   4,   5,   6,   7,    8,    9,   15,  16,  17,
                                     18,  31,  32,  33,  34,  47,   48,   49,  63,  64,  65,
                                     66,  80,  95,  96,  97,  100,  127,  128, 129, 130, 160,
                                     255, 256, 257, 511, 513, 1000, 2048, 4097};

struct MergeCase {
    VectorPath path;
    const RunShape* shape;
    std::size_t length;
};

std::string name_of(const MergeCase& c)
{
    return std::string(merge_sort_detail::vector_path_name(c.path)) + "_" + c.shape->name + "_" +
           std::to_string(c.length);
}

// Names the case in test output, instead of a dump of its bytes.
void PrintTo(const MergeCase& c, std::ostream* out) { *out << name_of(c); }

std::vector<MergeCase> all_merge_cases()
{
    std::vector<MergeCase> cases;
    for (const VectorPath path : available_paths()) {
        for (const RunShape& shape : RUN_SHAPES) {
            for (const std::size_t length : MERGE_LENGTHS) {
                cases.push_back({path, &shape, length});
            }
        }
    }
    return cases;
}

class MergeRunsAgainstReference : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeRunsAgainstReference, LeavesBothArraysAsTheStepByStepMergeDoes)
{
    const MergeCase& c = GetParam();
    std::mt19937 random(static_cast<std::mt19937::result_type>(c.length));
    Values left((c.length + 1) / 2);
    Values right(c.length / 2);
    c.shape->build(left, right, random);

    // The merge sits inside larger arrays, with unrelated elements on both sides.
    constexpr std::size_t BEFORE = 5;
    constexpr std::size_t AFTER = 3;
    Values input(BEFORE, -3);
    input.insert(input.end(), left.begin(), left.end());
    input.insert(input.end(), right.begin(), right.end());
    input.insert(input.end(), AFTER, 4);
    GuardedArrays arrays(input);
    // Scratch starts out holding junk, as it does in a real sort.
    std::iota(arrays.scratch(), arrays.scratch() + arrays.count(), 1000);
    const Values original_values = arrays.raw_values();
    const Values original_scratch = arrays.raw_scratch();

    const auto left_pos = static_cast<std::int32_t>(BEFORE);
    const auto right_pos = static_cast<std::int32_t>(BEFORE + left.size());
    const auto right_end = static_cast<std::int32_t>(BEFORE + c.length - 1);
    merge_sort_detail::merge_runs_on(c.path, arrays.values(), arrays.scratch(), left_pos, right_pos,
                                     right_end);

    // Two independent accounts of the result: the standard library's merge, and the
    // merge written out step by step, which also says what scratch holds.
    Values merged(c.length);
    std::merge(left.begin(), left.end(), right.begin(), right.end(), merged.begin());
    EXPECT_EQ(arrays.values_range(left_pos, right_end), merged);

    Values expected_values = input;
    Values expected_scratch(input.size());
    std::iota(expected_scratch.begin(), expected_scratch.end(), 1000);
    reference_merge(expected_values, expected_scratch, BEFORE, BEFORE + left.size(),
                    BEFORE + c.length - 1);

    EXPECT_EQ(arrays.values_range(left_pos, right_end),
              Values(expected_values.begin() + left_pos, expected_values.begin() + right_end + 1));
    EXPECT_EQ(
        arrays.scratch_range(left_pos, right_end),
        Values(expected_scratch.begin() + left_pos, expected_scratch.begin() + right_end + 1));
    EXPECT_TRUE(arrays.untouched_outside(left_pos, right_end, original_values, original_scratch));
}

INSTANTIATE_TEST_SUITE_P(Shapes, MergeRunsAgainstReference, testing::ValuesIn(all_merge_cases()),
                         [](const testing::TestParamInfo<MergeCase>& test) {
                             return name_of(test.param);
                         });

// Runs of other lengths than the halving gives, an empty one among them: the merge
// still works as described.
TEST(MergeRuns, MergesRunsOfAnyLengths)
{
    const std::pair<std::size_t, std::size_t> lengths[] = {{0, 4},  {4, 0},  {1, 6},     {6, 1},
                                                           {2, 40}, {40, 2}, {100, 300}, {1, 0}};
    std::mt19937 random(7);
    for (const VectorPath path : available_paths()) {
        for (const auto& [left_count, right_count] : lengths) {
            const Values left = ascending(
                left_count, [&](std::size_t) { return static_cast<std::int32_t>(random() % 50); });
            const Values right = ascending(
                right_count, [&](std::size_t) { return static_cast<std::int32_t>(random() % 50); });
            Values input = left;
            input.insert(input.end(), right.begin(), right.end());
            GuardedArrays arrays(input);
            const Values original_values = arrays.raw_values();
            const Values original_scratch = arrays.raw_scratch();
            const auto last = static_cast<std::int32_t>(input.size()) - 1;
            merge_sort_detail::merge_runs_on(path, arrays.values(), arrays.scratch(), 0,
                                             static_cast<std::int32_t>(left_count), last);
            Values expected = input;
            std::sort(expected.begin(), expected.end());
            const std::string where = std::string(merge_sort_detail::vector_path_name(path)) + " " +
                                      std::to_string(left_count) + " + " +
                                      std::to_string(right_count);
            EXPECT_EQ(arrays.values_range(0, last), expected) << where;
            EXPECT_EQ(arrays.scratch_range(0, last), expected) << where;
            EXPECT_TRUE(arrays.untouched_outside(0, last, original_values, original_scratch));
        }
    }
}

TEST(MergeSortRange, EmptyAndSingleRangesTouchNothing)
{
    GuardedArrays arrays({4, 3, 2, 1});
    const Values original_values = arrays.raw_values();
    const Values original_scratch = arrays.raw_scratch();
    for (const auto& [left, right] : {std::pair{2, 2}, std::pair{3, 0}, std::pair{1, -7}}) {
        merge_sort_detail::merge_sort_range(arrays.values(), arrays.scratch(), left, right);
        EXPECT_EQ(arrays.raw_values(), original_values) << left << ".." << right;
        EXPECT_EQ(arrays.raw_scratch(), original_scratch) << left << ".." << right;
    }
}

TEST(MergeSortRange, SortsOnlyItsOwnRange)
{
    GuardedArrays arrays({9, 8, 7, 6, 5, 4, 3, 2, 1, 0});
    const Values original_values = arrays.raw_values();
    const Values original_scratch = arrays.raw_scratch();
    merge_sort_detail::merge_sort_range(arrays.values(), arrays.scratch(), 3, 7);
    EXPECT_EQ(arrays.values_range(0, 9), (Values{9, 8, 7, 2, 3, 4, 5, 6, 1, 0}));
    EXPECT_EQ(arrays.scratch_range(3, 7), (Values{2, 3, 4, 5, 6}));
    EXPECT_TRUE(arrays.untouched_outside(3, 7, original_values, original_scratch));
}

}  // namespace
