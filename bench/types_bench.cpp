// The type and number families: msort::stable_sort on int64, double, records and strings
// against the stable sorts a user would pick instead, and each number type the kernels
// take, in both orders, against its own template merge, std::sort and vqsort.

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "harness.h"

namespace bench {

namespace {

// The type family of T: random input at every size up to `largest`, sorted, reversed and
// few distinct at 10^6. For int64 and double, whose random rows are in the number
// family too, the random rows at every size carry both families' sorts (vqsort among
// them).
template <typename T>
void register_type_family(const std::string& group, std::size_t largest, bool numbers)
{
    const std::vector<TypedSort<T>> stable = stable_sorts<T>();
    for (const std::size_t count : SIZES) {
        if (count > largest) {
            continue;
        }
        if constexpr (std::is_arithmetic_v<T>) {
            if (numbers) {
                register_typed<T>(group, "random", random_of<T>, count,
                                  joined(stable, number_sorts<T, std::less<>>(true)),
                                  count == LARGE ? 1 : 0);
                continue;
            }
        }
        register_typed<T>(group, "random", random_of<T>, count, stable, count == LARGE ? 1 : 0);
    }
    register_typed<T>(group, "sorted", sorted_of<T>, SHAPE_SIZE, stable, 0);
    register_typed<T>(group, "reversed", reversed_of<T>, SHAPE_SIZE, stable, 0);
    register_typed<T>(group, "few_distinct", few_distinct_of<T>, SHAPE_SIZE, stable, 0);
}

// The number family of T in the order Comp gives: random input at NUMBER_SIZES (unless
// the type family has them: every size), and for floating point NaNs and signed zeros at 10^6.
template <typename T, typename Comp>
void register_number_family(const std::string& group, bool random_rows = true)
{
    for (const std::size_t count : NUMBER_SIZES) {
        if (!random_rows) {
            break;
        }
        register_typed<T>(group, "random", random_of<T>, count, number_sorts<T, Comp>(true),
                          count == LARGE ? 1 : 0);
    }
    if constexpr (std::is_floating_point_v<T>) {
        register_typed<T>(group, "nans", with_nans_of<T>, SHAPE_SIZE, number_sorts<T, Comp>(false),
                          0);
        register_typed<T>(group, "signed_zeros", signed_zeros_of<T>, SHAPE_SIZE,
                          number_sorts<T, Comp>(true), 0);
    }
}

template <typename T>
void register_number_families(const std::string& type)
{
    register_number_family<T, std::less<>>(type);
    register_number_family<T, std::greater<>>(type + "_descending");
}
}  // namespace

void register_types()
{
    register_type_family<std::int64_t>("int64", LARGE, true);
    register_type_family<double>("double", LARGE, true);
    register_type_family<Record>("record", LARGE, false);
    register_type_family<std::string>("string", 1000000, false);

    // int64 and double ascending have their random rows in the type families above.
    register_number_families<std::uint32_t>("uint32");
    register_number_families<float>("float");
    register_number_family<std::int64_t, std::greater<>>("int64_descending");
    register_number_families<std::uint64_t>("uint64");
    register_number_family<double, std::less<>>("double", false);
    register_number_family<double, std::greater<>>("double_descending");
    register_number_families<std::int32_t>("int32");
    // The integers that the kernels take through another type: 8 and 16 bits widened to
    // int32, long long as int64.
    register_number_families<std::int16_t>("int16");
    register_number_family<std::uint8_t, std::less<>>("uint8");
    register_number_family<long long, std::less<>>("long_long");
}

}  // namespace bench
