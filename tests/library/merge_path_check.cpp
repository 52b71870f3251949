// A plain program, for builds that have no GoogleTest (the Windows one, run under Wine):
// prints the vector path the sort takes, then sorts arrays of several lengths on every
// available path and checks each against std::stable_sort: int32 through merge_sort,
// and every type and order through sort_numbers. Exits with 0 when all agree.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <type_traits>
#include <vector>

#include <merge_sort/merge_sort.h>
#include "test_seams.h"

namespace {

// sort_numbers on one path for one type, both orders, against std::stable_sort byte for
// byte; returns the number of wrong results. The scalar path sorts int32 ascending only
// and declines the rest.
template <typename T>
int check_numbers(merge_sort_detail::VectorPath path, std::mt19937& random)
{
    using msort::detail::Order;
    int failures = 0;
    for (const Order order : {Order::ascending, Order::descending}) {
        const bool sorts = path != merge_sort_detail::VectorPath::scalar ||
                           (std::is_same_v<T, std::int32_t> && order == Order::ascending);
        for (const std::size_t count : {std::size_t{2}, std::size_t{33}, std::size_t{100},
                                        std::size_t{4097}, std::size_t{100003}}) {
            std::vector<T> values(count);
            for (T& value : values) {
                // Both halves of 64-bit values drawn; floating point from a signed draw.
                const std::uint64_t bits = (std::uint64_t{random()} << 32U) | random();
                if constexpr (std::is_floating_point_v<T>) {
                    value = static_cast<T>(static_cast<std::int32_t>(bits)) / T{7};
                } else {
                    value = static_cast<T>(bits);
                }
            }
            std::vector<T> expected = values;
            if (order == Order::ascending) {
                std::stable_sort(expected.begin(), expected.end(), std::less<T>());
            } else {
                std::stable_sort(expected.begin(), expected.end(), std::greater<T>());
            }
            const std::vector<T> before = values;
            std::vector<T> scratch(count);
            const bool sorted = merge_sort_detail::sort_numbers_on(
                path, values.data(), scratch.data(), static_cast<std::ptrdiff_t>(count), order);
            const std::vector<T>& wanted = sorts ? expected : before;
            if (sorted != sorts ||
                std::memcmp(values.data(), wanted.data(), count * sizeof(T)) != 0) {
                std::printf("%s path: sort_numbers wrong for %zu elements of %zu bytes\n",
                            merge_sort_detail::vector_path_name(path), count, sizeof(T));
                ++failures;
            }
        }
    }
    return failures;
}

}  // namespace

int main()
{
    using merge_sort_detail::VectorPath;
    std::printf("vector path: %s\n",
                merge_sort_detail::vector_path_name(merge_sort_detail::chosen_vector_path()));

    std::mt19937 random(2024);
    int failures = 0;
    for (const merge_sort_detail::PathRow& row : merge_sort_detail::PATHS) {
        const VectorPath path = row.path;
        if (!merge_sort_detail::vector_path_available(path)) {
            continue;
        }
        for (const std::int32_t count : {2, 10, 33, 65, 100, 1000, 4097, 100003}) {
            std::vector<std::int32_t> values(static_cast<std::size_t>(count));
            for (std::int32_t& value : values) {
                value = static_cast<std::int32_t>(random());
            }
            std::vector<std::int32_t> expected = values;
            std::stable_sort(expected.begin(), expected.end());
            std::vector<std::int32_t> scratch(values.size());
            merge_sort_detail::merge_sort_on(path, values.data(), scratch.data(), count);
            if (values != expected || scratch != expected) {
                std::printf("%s path: wrong result for %d elements\n",
                            merge_sort_detail::vector_path_name(path), count);
                ++failures;
            }
        }
        failures += check_numbers<std::int32_t>(path, random);
        failures += check_numbers<std::uint32_t>(path, random);
        failures += check_numbers<float>(path, random);
        failures += check_numbers<std::int64_t>(path, random);
        failures += check_numbers<std::uint64_t>(path, random);
        failures += check_numbers<double>(path, random);
        std::printf("%s path: checked\n", merge_sort_detail::vector_path_name(path));
    }
    // The public entry point takes the chosen path.
    std::vector<std::int32_t> values = {5, -1, 3, 3, 0};
    std::vector<std::int32_t> scratch(values.size());
    merge_sort(values.data(), scratch.data(), static_cast<std::int32_t>(values.size()));
    if (values != std::vector<std::int32_t>{-1, 0, 3, 3, 5}) {
        std::printf("merge_sort: wrong result\n");
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
