// Every vector path of this build on its own: whole sorts against std::stable_sort and
// single merges against std::merge, at the lengths where the kernels change how they
// work, with runs full of INT32_MIN and INT32_MAX, at every placement against a 16-byte
// boundary, between guard elements.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/vector_paths.h"
#include "test_seams.h"

namespace {

using merge_sort_detail::VectorPath;
using Values = std::vector<std::int32_t>;
using Random = std::mt19937;

constexpr std::int32_t MIN = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();

// Every length up to a few times the smaller kernels' short ranges, short merges and
// blocks, lengths spread over the largest short range (256), then both sides of the powers
// of two up to 2048: the kernels' short ranges (16 to 256) times 2 to 32, so that every
// depth of the recursion, which flips the array a run is sorted into, meets lengths just
// around a threshold, odd and even.
std::vector<std::int32_t> lengths()
{
    std::vector<std::int32_t> all;
    for (std::int32_t n = 2; n <= 80; ++n) {
        all.push_back(n);
    }
    for (std::int32_t n = 83; n < 256; n += 13) {
        all.push_back(n);
    }
    for (std::int32_t power = 128; power <= 2048; power *= 2) {
        all.insert(all.end(), {power - 1, power, power + 1});
    }
    all.insert(all.end(), {1000, 4097});
    return all;
}

// values and scratch, each in a buffer of its own, starting `shift` elements past a
// 16-byte boundary, with guard elements on both sides.
class PlacedArrays {
public:
    static constexpr std::size_t GUARD = 8;
    static constexpr std::int32_t VALUES_GUARD = 0x6A4D0000;
    static constexpr std::int32_t SCRATCH_GUARD = -0x6A4D0000;

    PlacedArrays(const Values& input, std::size_t shift)
        : values_buffer_(input.size() + (2 * GUARD) + 4, VALUES_GUARD),
          scratch_buffer_(input.size() + (2 * GUARD) + 4, SCRATCH_GUARD),
          values_(placed(values_buffer_, shift)),
          scratch_(placed(scratch_buffer_, (shift + 1) % 4)),
          count_(input.size())
    {
        std::copy(input.begin(), input.end(), values_);
        // Scratch starts out holding junk, as it does in a real sort.
        std::fill(scratch_, scratch_ + count_, 0x5C);
    }

    [[nodiscard]] std::int32_t* values() const { return values_; }
    [[nodiscard]] std::int32_t* scratch() const { return scratch_; }

    // Whether both arrays hold `expected` over [from, from + expected.size()) and
    // everything else of both buffers is as it was.
    [[nodiscard]] testing::AssertionResult hold(const Values& expected, std::size_t from,
                                                const Values& input) const
    {
        for (std::size_t i = 0; i < expected.size(); ++i) {
            if (values_[from + i] != expected[i] || scratch_[from + i] != expected[i]) {
                return testing::AssertionFailure() << "wrong element at " << from + i;
            }
        }
        for (std::size_t i = 0; i < count_; ++i) {
            if (i >= from && i < from + expected.size()) {
                continue;
            }
            if (values_[i] != input[i] || scratch_[i] != 0x5C) {
                return testing::AssertionFailure() << "element " << i << " outside was changed";
            }
        }
        const auto guards_kept = [this](const Values& buffer, const std::int32_t* start,
                                        std::int32_t guard) {
            const auto begin = static_cast<std::size_t>(start - buffer.data());
            for (std::size_t i = 0; i < buffer.size(); ++i) {
                if ((i < begin || i >= begin + count_) && buffer[i] != guard) {
                    return false;
                }
            }
            return true;
        };
        if (!guards_kept(values_buffer_, values_, VALUES_GUARD) ||
            !guards_kept(scratch_buffer_, scratch_, SCRATCH_GUARD)) {
            return testing::AssertionFailure() << "a guard element was changed";
        }
        return testing::AssertionSuccess();
    }

private:
    static std::int32_t* placed(Values& buffer, std::size_t shift)
    {
        std::int32_t* at = buffer.data() + GUARD;
        while (reinterpret_cast<std::uintptr_t>(at) % 16 != 0) {
            ++at;
        }
        return at + shift;
    }

    Values values_buffer_;
    Values scratch_buffer_;
    std::int32_t* values_;
    std::int32_t* scratch_;
    std::size_t count_;
};

// How the elements of an input, or of the two runs of a merge, are drawn.
struct Shape {
    const char* name;
    std::function<std::int32_t(std::size_t index, std::size_t count, Random& random)> value;
};

const Shape SHAPES[] = {
    {"random", [](std::size_t, std::size_t, Random& r) { return static_cast<std::int32_t>(r()); }},
    {"three_values",
     [](std::size_t, std::size_t, Random& r) { return static_cast<std::int32_t>(r() % 3); }},
    {"extremes",
     [](std::size_t, std::size_t, Random& r) {
         const std::int32_t choices[] = {MIN, MIN + 1, -1, 0, 1, MAX - 1, MAX};
         return choices[r() % 7];
     }},
    {"min_and_max_only",
     [](std::size_t, std::size_t, Random& r) { return r() % 2 != 0 ? MIN : MAX; }},
    {"mostly_max",
     [](std::size_t, std::size_t, Random& r) {
         return r() % 4 == 0 ? static_cast<std::int32_t>(r() % 100) : MAX;
     }},
    // In a merge, stretches of eight from one run, then eight from the other.
    {"blocks_of_eight",
     [](std::size_t i, std::size_t n, Random&) {
         const std::size_t left_count = (n + 1) / 2;
         const std::size_t j = i < left_count ? i : i - left_count;
         return static_cast<std::int32_t>((j / 8 * 16) + (i < left_count ? 0 : 8) + (j % 8));
     }},
    // In a merge, one run almost wholly before the other, but for its last element: the
    // front and the back then meet far from the middles of the runs.
    {"ascending_but_first_largest",
     [](std::size_t i, std::size_t, Random&) {
         return i == 0 ? MAX - 1 : static_cast<std::int32_t>(i);
     }},
    {"descending_but_last_largest",
     [](std::size_t i, std::size_t n, Random&) {
         return i == n - 1 ? MAX : static_cast<std::int32_t>(n - i);
     }},
    {"descending",
     [](std::size_t i, std::size_t n, Random&) { return static_cast<std::int32_t>(n - i); }},
};

Values drawn(const Shape& shape, std::size_t count, Random& random)
{
    Values values(count);
    for (std::size_t i = 0; i < count; ++i) {
        values[i] = shape.value(i, count, random);
    }
    return values;
}

class EveryPath : public testing::TestWithParam<VectorPath> {};

TEST_P(EveryPath, SortsLikeStableSort)
{
    Random random(11);
    for (const Shape& shape : SHAPES) {
        for (const std::int32_t length : lengths()) {
            const Values input = drawn(shape, static_cast<std::size_t>(length), random);
            Values expected = input;
            std::stable_sort(expected.begin(), expected.end());
            for (std::size_t shift = 0; shift < 4; ++shift) {
                const PlacedArrays arrays(input, shift);
                merge_sort_detail::merge_sort_on(GetParam(), arrays.values(), arrays.scratch(),
                                                 length);
                ASSERT_TRUE(arrays.hold(expected, 0, input))
                    << shape.name << ", " << length << " elements, shifted " << shift;
            }
        }
    }
}

// The two halves of an input as the recursion makes them, each sorted, merged inside
// larger arrays: a few elements before and after must stay as they are.
TEST_P(EveryPath, MergesHalvesLikeStdMerge)
{
    constexpr std::size_t BEFORE = 3;
    constexpr std::size_t AFTER = 2;
    Random random(12);
    for (const Shape& shape : SHAPES) {
        for (const std::int32_t length : lengths()) {
            const auto count = static_cast<std::size_t>(length);
            const Values all = drawn(shape, count, random);
            const auto middle = all.begin() + static_cast<std::ptrdiff_t>((count + 1) / 2);
            Values left(all.begin(), middle);
            Values right(middle, all.end());
            std::sort(left.begin(), left.end());
            std::sort(right.begin(), right.end());
            Values input(BEFORE, -9);
            input.insert(input.end(), left.begin(), left.end());
            input.insert(input.end(), right.begin(), right.end());
            input.insert(input.end(), AFTER, 9);
            Values expected;
            std::merge(left.begin(), left.end(), right.begin(), right.end(),
                       std::back_inserter(expected));
            const auto left_pos = static_cast<std::int32_t>(BEFORE);
            const auto right_pos = static_cast<std::int32_t>(BEFORE + left.size());
            const auto right_end = static_cast<std::int32_t>(BEFORE + count - 1);
            for (std::size_t shift = 0; shift < 4; ++shift) {
                const PlacedArrays arrays(input, shift);
                merge_sort_detail::merge_runs_on(GetParam(), arrays.values(), arrays.scratch(),
                                                 left_pos, right_pos, right_end);
                ASSERT_TRUE(arrays.hold(expected, BEFORE, input))
                    << shape.name << ", " << length << " elements, shifted " << shift;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, EveryPath, testing::ValuesIn(available_paths()),
                         [](const testing::TestParamInfo<VectorPath>& path) {
                             return std::string(merge_sort_detail::vector_path_name(path.param));
                         });

// The NEON kernel is there on every AArch64 processor, and taken: otherwise the tests
// above would try the scalar path twice and the NEON one never.
TEST(VectorPaths, NeonExactlyOnAArch64)
{
#if defined(__aarch64__)
    EXPECT_TRUE(merge_sort_detail::vector_path_available(VectorPath::neon));
    EXPECT_EQ(merge_sort_detail::chosen_vector_path(), VectorPath::neon);
#else
    EXPECT_FALSE(merge_sort_detail::vector_path_available(VectorPath::neon));
#endif
}

// The x86-64 paths are there exactly where the compiler's own CPUID check (apart from the
// library's) finds their instruction sets, and AVX-512's is taken ahead of AVX2's.
TEST(VectorPaths, X86PathsExactlyWhereTheProcessorHasThem)
{
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
    const bool avx2 = __builtin_cpu_supports("avx2");
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
    EXPECT_EQ(merge_sort_detail::vector_path_available(VectorPath::avx2), avx2);
    EXPECT_EQ(merge_sort_detail::vector_path_available(VectorPath::avx512), avx512);
    const VectorPath best = avx512 ? VectorPath::avx512
                            : avx2 ? VectorPath::avx2
                                   : VectorPath::scalar;
    EXPECT_EQ(merge_sort_detail::chosen_vector_path(), best);
    if (!avx512) {
        GTEST_SKIP()
            << "this processor lacks AVX-512 F, BW, VL or DQ: the avx512 path was not tested";
    }
#else
    EXPECT_FALSE(merge_sort_detail::vector_path_available(VectorPath::avx2));
    EXPECT_FALSE(merge_sort_detail::vector_path_available(VectorPath::avx512));
#endif
}

}  // namespace
