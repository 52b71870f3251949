// libFuzzer target: any bytes become an array and a way to sort it; on every vector path
// the processor can take, the result must match std::stable_sort (and so each other),
// scratch must hold what the sort says, and nothing outside the lent ranges may change.
//
// The first byte picks the shape: bit 0 folds the values onto a few distinct ones (many
// ties), bit 1 makes the input two sorted runs split where the second byte says. Bits 2
// to 4 pick the type: 0 (or 7) the int32 merge_sort, or merge_runs for the two runs;
// 1 to 6 sort_numbers on int32, uint32, float, int64, uint64 or double, descending
// when bit 5 is set, which must sort exactly where the path sorts that type and order
// (floating point: where no NaN and not zeros of both signs are present), byte for byte
// as std::stable_sort with std::less or std::greater, and otherwise touch nothing. The
// rest are the values, as many bytes each as the type has.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <type_traits>
#include <vector>

#include <merge_sort/merge_sort.h>
#include "test_seams.h"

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

using merge_sort_detail::VectorPath;
using msort::detail::Order;

// Whether the `bytes` bytes at a and at b are the same: compared as bytes on purpose, so
// that the sign of a zero and a NaN's payload show.
bool same_bytes(const void* a, const void* b, std::size_t bytes)
{
    return bytes == 0 || std::memcmp(a, b, bytes) == 0;
}

template <typename T>
void stably_sort(std::vector<T>& values, std::size_t first, std::size_t last, Order order)
{
    const auto begin = values.begin() + static_cast<std::ptrdiff_t>(first);
    const auto end = values.begin() + static_cast<std::ptrdiff_t>(last);
    if (order == Order::ascending) {
        std::stable_sort(begin, end, std::less<T>());
    } else {
        std::stable_sort(begin, end, std::greater<T>());
    }
}

// Whether a vector path must sort these values: always for integers; for floating point
// unless a NaN, or zeros of both signs, are among them.
template <typename T>
bool networks_exact(const std::vector<T>& values)
{
    if constexpr (std::is_floating_point_v<T>) {
        bool positive_zero = false;
        bool negative_zero = false;
        for (const T value : values) {
            if (std::isnan(value)) {
                return false;
            }
            positive_zero |= value == T{0} && !std::signbit(value);
            negative_zero |= value == T{0} && std::signbit(value);
        }
        return !(positive_zero && negative_zero);
    } else {
        return true;
    }
}

// sort_numbers on every available path, for one type and order.
template <typename T>
void check_sort_numbers(const std::uint8_t* data, std::size_t size, bool few_distinct,
                        bool one_merge, std::uint8_t split_byte, Order order)
{
    const std::size_t count = size / sizeof(T);
    std::vector<T> input(count);
    if (count > 0) {
        std::memcpy(input.data(), data, count * sizeof(T));
    }
    if (few_distinct) {
        // Five values, from the first byte of each element; no negative zero.
        for (std::size_t i = 0; i < count; ++i) {
            input[i] = static_cast<T>(data[i * sizeof(T)] % 5);
        }
    }
    if (one_merge && count > 0) {
        const std::size_t split = split_byte % (count + 1);
        stably_sort(input, 0, split, order);
        stably_sort(input, split, count, order);
    }
    const bool exact = networks_exact(input);
    std::vector<T> expected = input;
    if (exact) {
        stably_sort(expected, 0, count, order);
    }

    for (const merge_sort_detail::PathRow& row : merge_sort_detail::PATHS) {
        const VectorPath path = row.path;
        if (!merge_sort_detail::vector_path_available(path)) {
            continue;
        }
        // Odd guards put the lent arrays at addresses no vector width divides; the guard
        // bytes and the junk in scratch are patterns that hold no NaN.
        std::vector<T> values(count + 2 * GUARD + 1);
        std::vector<T> scratch(count + 2 * GUARD + 3);
        std::memset(values.data(), 0x13, values.size() * sizeof(T));
        std::memset(scratch.data(), 0x24, scratch.size() * sizeof(T));
        T* const lent_values = values.data() + GUARD + 1;
        std::copy(input.begin(), input.end(), lent_values);
        const std::vector<T> values_before = values;
        const std::vector<T> scratch_before = scratch;

        const bool sorted =
            merge_sort_detail::sort_numbers_on(path, lent_values, scratch.data() + GUARD + 3,
                                               static_cast<std::ptrdiff_t>(count), order);
        const bool path_sorts = path != VectorPath::scalar ||
                                (std::is_same_v<T, std::int32_t> && order == Order::ascending);
        check(sorted == (path_sorts && exact));
        if (!sorted) {
            check(same_bytes(values.data(), values_before.data(), values.size() * sizeof(T)));
            check(same_bytes(scratch.data(), scratch_before.data(), scratch.size() * sizeof(T)));
            continue;
        }
        check(same_bytes(lent_values, expected.data(), count * sizeof(T)));
        check(same_bytes(values.data(), values_before.data(), (GUARD + 1) * sizeof(T)));
        check(same_bytes(values.data() + GUARD + 1 + count,
                         values_before.data() + GUARD + 1 + count, GUARD * sizeof(T)));
        check(same_bytes(scratch.data(), scratch_before.data(), (GUARD + 3) * sizeof(T)));
        check(same_bytes(scratch.data() + GUARD + 3 + count,
                         scratch_before.data() + GUARD + 3 + count, GUARD * sizeof(T)));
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
    const unsigned type = (data[0] >> 2U) & 7U;
    const Order order = (data[0] & 32U) != 0 ? Order::descending : Order::ascending;
    const std::uint8_t split_byte = data[1];
    data += 2;
    size -= 2;

    switch (type) {
    case 1:
        check_sort_numbers<std::int32_t>(data, size, few_distinct, one_merge, split_byte, order);
        return 0;
    case 2:
        check_sort_numbers<std::uint32_t>(data, size, few_distinct, one_merge, split_byte, order);
        return 0;
    case 3:
        check_sort_numbers<float>(data, size, few_distinct, one_merge, split_byte, order);
        return 0;
    case 4:
        check_sort_numbers<std::int64_t>(data, size, few_distinct, one_merge, split_byte, order);
        return 0;
    case 5:
        check_sort_numbers<std::uint64_t>(data, size, few_distinct, one_merge, split_byte, order);
        return 0;
    case 6:
        check_sort_numbers<double>(data, size, few_distinct, one_merge, split_byte, order);
        return 0;
    default: break;
    }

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

    for (const merge_sort_detail::PathRow& row : merge_sort_detail::PATHS) {
        const VectorPath path = row.path;
        if (!merge_sort_detail::vector_path_available(path)) {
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
