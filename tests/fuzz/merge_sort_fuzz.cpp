// libFuzzer target: any bytes become an array and a way to sort it; on every merge path
// the processor can take, the result must match std::stable_sort (and so each other),
// scratch must hold what the sort says, and nothing outside the lent ranges may change.
//
// The first byte picks the shape: bit 0 folds the values onto a few distinct ones (many
// ties), bit 1 merges two sorted runs split where the second byte says, with
// merge_runs, instead of sorting the whole array. The rest are the values, four bytes
// each.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <merge_sort/merge_sort.h>
#include "merge_sort_detail.h"

namespace {

constexpr std::size_t GUARD = 8;
constexpr std::int32_t VALUES_GUARD = 0x13579BDF;
constexpr std::int32_t SCRATCH_GUARD = -0x2468ACE0;

void check(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const bool few_distinct = (data[0] & 1U) != 0;
    const bool one_merge = (data[0] & 2U) != 0;
    const std::uint8_t split_byte = data[1];
    data += 2;
    size -= 2;

    const std::size_t count = size / sizeof(std::int32_t);
    std::vector<std::int32_t> input(count);
    if (count > 0) {
        std::memcpy(input.data(), data, count * sizeof(std::int32_t));
    }
    if (few_distinct) {
        for (std::int32_t& value : input) {
            value %= 5;
        }
    }

    std::size_t split = 0;
    if (one_merge) {
        if (count < 1) {
            return 0;
        }
        // Two ascending runs: [0, split) and [split, count).
        split = split_byte % (count + 1);
        const auto middle = input.begin() + static_cast<std::ptrdiff_t>(split);
        std::sort(input.begin(), middle);
        std::sort(middle, input.end());
    }
    std::vector<std::int32_t> expected = input;
    std::stable_sort(expected.begin(), expected.end());
    const auto last = static_cast<std::int32_t>(count) - 1;

    using merge_sort_detail::MergePath;
    for (const MergePath path : {MergePath::scalar, MergePath::avx2, MergePath::neon}) {
        if (!merge_sort_detail::merge_path_available(path)) {
            continue;
        }
        // Odd guards put the lent arrays at addresses no vector width divides.
        std::vector<std::int32_t> values(count + 2 * GUARD + 1, VALUES_GUARD);
        std::vector<std::int32_t> scratch(count + 2 * GUARD + 3, SCRATCH_GUARD);
        std::int32_t* const lent_values = values.data() + GUARD + 1;
        std::int32_t* const lent_scratch = scratch.data() + GUARD + 3;
        std::copy(input.begin(), input.end(), lent_values);
        if (one_merge) {
            merge_sort_detail::merge_runs_on(path, lent_values, lent_scratch, 0,
                                             static_cast<std::int32_t>(split), last);
        } else {
            merge_sort_detail::merge_sort_on(path, lent_values, lent_scratch,
                                             static_cast<std::int32_t>(count));
        }

        check(std::equal(expected.begin(), expected.end(), lent_values));
        if (count >= 2 || one_merge) {
            check(std::equal(expected.begin(), expected.end(), lent_scratch));
        } else {
            check(std::all_of(lent_scratch, lent_scratch + count,
                              [](std::int32_t value) { return value == SCRATCH_GUARD; }));
        }
        check(std::all_of(values.begin(), values.begin() + GUARD + 1,
                          [](std::int32_t value) { return value == VALUES_GUARD; }));
        check(std::all_of(values.end() - GUARD, values.end(),
                          [](std::int32_t value) { return value == VALUES_GUARD; }));
        check(std::all_of(scratch.begin(), scratch.begin() + GUARD + 3,
                          [](std::int32_t value) { return value == SCRATCH_GUARD; }));
        check(std::all_of(scratch.end() - GUARD, scratch.end(),
                          [](std::int32_t value) { return value == SCRATCH_GUARD; }));
    }
    return 0;
}
