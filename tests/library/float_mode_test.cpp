// Floating point under the flush-to-zero modes that -ffast-math and much numeric code
// switch on (x86-64: MXCSR's DAZ, FTZ or both; AArch64: FPCR.FZ). There a min or max
// instruction turns a denormal into a zero, and a sort built of them would lose it. Every
// way a float or double array can be sorted must still give the bytes std::stable_sort
// gives under the same mode, where the comparisons see a denormal as a zero and equal
// keys keep their order: the kernels on each path (or they decline, touching nothing),
// the template merges with a lambda or a projection, and the parallel sort.
//
// The mode is set by each test and put back by it, never for the whole program. The
// sources are also built optimised with g++ and clang++, where a compiler could have
// turned a selection of the smaller element into a min instruction.

#include <merge_sort/parallel_sort.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/vector_paths.h"
#include "test_seams.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace {

using merge_sort_detail::VectorPath;
using msort::detail::Order;

// A flush-to-zero mode, switched on for the lifetime of the object and put back after.
struct Mode {
    const char* name;
    std::uint64_t bits;
};

#if defined(__x86_64__) || defined(_M_X64)
const Mode MODES[] = {{"DAZ", 0x0040}, {"FTZ", 0x8000}, {"DAZ and FTZ", 0x8040}};

class ModeOn {
public:
    explicit ModeOn(const Mode& mode) : saved_(_mm_getcsr())
    {
        _mm_setcsr(saved_ | static_cast<unsigned int>(mode.bits));
    }
    ~ModeOn() { _mm_setcsr(saved_); }
    ModeOn(const ModeOn&) = delete;
    ModeOn& operator=(const ModeOn&) = delete;
    ModeOn(ModeOn&&) = delete;
    ModeOn& operator=(ModeOn&&) = delete;

private:
    unsigned int saved_;
};
#elif defined(__aarch64__)
const Mode MODES[] = {{"FZ", std::uint64_t{1} << 24}};

class ModeOn {
public:
    explicit ModeOn(const Mode& mode) : saved_(read()) { write(saved_ | mode.bits); }
    ~ModeOn() { write(saved_); }
    ModeOn(const ModeOn&) = delete;
    ModeOn& operator=(const ModeOn&) = delete;
    ModeOn(ModeOn&&) = delete;
    ModeOn& operator=(ModeOn&&) = delete;

private:
    static std::uint64_t read()
    {
        std::uint64_t control = 0;
        __asm__ volatile("mrs %0, fpcr" : "=r"(control));
        return control;
    }
    static void write(std::uint64_t control) { __asm__ volatile("msr fpcr, %0" : : "r"(control)); }
    std::uint64_t saved_;
};
#else
#define FLOAT_MODE_TEST_NO_MODES 1
#endif

template <typename T>
bool same_bytes(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Denormals of both signs among zeros, normal numbers and infinities: ties under the
// mode that a stable sort must keep in their order. `zeros_of_both_signs` adds -0.0,
// which the kernels decline in any mode.
template <typename T>
std::vector<T> drawn(std::size_t count, std::uint32_t seed, bool zeros_of_both_signs)
{
    using Limits = std::numeric_limits<T>;
    const T denormal = Limits::denorm_min();
    std::mt19937 random(seed);
    std::vector<T> values(count);
    for (T& value : values) {
        switch (random() % 8) {
        case 0: value = denormal * static_cast<T>(random() % 1000 + 1); break;
        case 1: value = -denormal * static_cast<T>(random() % 1000 + 1); break;
        case 2: value = Limits::min() / T{2}; break;  // the largest denormals
        case 3: value = zeros_of_both_signs && random() % 2 == 0 ? -T{0} : T{0}; break;
        case 4: value = Limits::min(); break;
        case 5: value = random() % 2 == 0 ? Limits::infinity() : -Limits::infinity(); break;
        default: value = static_cast<T>(static_cast<int>(random() % 200) - 100) / T{8}; break;
        }
    }
    return values;
}

// The reference: std::stable_sort, its comparisons' results hidden from the optimiser.
// Otherwise clang 19 at -O3 makes the merge's pick of the smaller of two doubles a minsd,
// which with denormals read as zero writes such a value as a zero: the reference itself
// would lose data.
template <typename Comp>
struct Opaque {
    Comp comp;
    template <typename T>
    bool operator()(const T& a, const T& b) const
    {
        bool before = comp(a, b);  // NOLINT(misc-const-correctness): the asm may change it
#if defined(__GNUC__) || defined(__clang__)
        __asm__("" : "+r"(before));
#endif
        return before;
    }
};

template <typename T, typename Comp>
std::vector<T> stably_sorted(std::vector<T> values, Comp comp)
{
    std::stable_sort(values.begin(), values.end(), Opaque<Comp>{comp});
    return values;
}

// Lengths at every short range and register merge of the kernels, a few long merges,
// and one the parallel sort spreads over threads.
std::vector<std::size_t> lengths()
{
    std::vector<std::size_t> all;
    for (std::size_t n = 2; n <= 70; ++n) {
        all.push_back(n);
    }
    all.insert(all.end(), {127, 128, 129, 1000, 4099, 100003});
    return all;
}

#ifdef FLOAT_MODE_TEST_NO_MODES

TEST(FloatMode, Skipped) { GTEST_SKIP() << "no flush-to-zero mode known on this processor"; }

#else

template <typename T>
class FloatMode : public testing::Test {
    // The type parameter is the whole case: nothing to set up.
};

class TypeNames {
public:
    template <typename T>
    static std::string GetName(int /*index*/)  // NOLINT(readability-identifier-naming)
    {
        return sizeof(T) == sizeof(float) ? "float" : "double";
    }
};

using FloatTypes = testing::Types<float, double>;
TYPED_TEST_SUITE(FloatMode, FloatTypes, TypeNames);

// Whether the mode is in force: a denormal read as zero, or a denormal result written as
// zero. (A processor, or an emulator, that ignores the bit would make the tests vacuous.)
template <typename T>
bool mode_in_force()
{
    volatile T denormal = std::numeric_limits<T>::denorm_min();
    volatile T normal = std::numeric_limits<T>::min();
    const T read = denormal;
    const T halved = normal / T{2};
    return !(read > T{0}) || halved == T{0};
}

TYPED_TEST(FloatMode, KernelsDeclineOrGiveStableSortsBytesOnEveryPath)
{
    using T = TypeParam;
    for (const Mode& mode : MODES) {
        const ModeOn on(mode);
        ASSERT_TRUE(mode_in_force<T>()) << mode.name;
        for (const VectorPath path : available_paths()) {
            for (const Order order : {Order::ascending, Order::descending}) {
                for (const std::size_t length : lengths()) {
                    const std::vector<T> input =
                        drawn<T>(length, static_cast<std::uint32_t>(length), false);
                    std::vector<T> values = input;
                    std::vector<T> scratch(length);
                    const bool sorted = merge_sort_detail::sort_numbers_on(
                        path, values.data(), scratch.data(), static_cast<std::ptrdiff_t>(length),
                        order);
                    const std::vector<T> expected =
                        sorted
                            ? (order == Order::ascending ? stably_sorted(input, std::less<T>())
                                                         : stably_sorted(input, std::greater<T>()))
                            : input;
                    ASSERT_TRUE(same_bytes(values, expected))
                        << mode.name << ", " << merge_sort_detail::vector_path_name(path) << ", "
                        << (order == Order::ascending ? "ascending" : "descending") << ", "
                        << length << " elements, " << (sorted ? "sorted" : "declined");
                }
            }
        }
    }
}

// A key in a record, for the projection's row.
template <typename T>
struct Keyed {
    T key;
};

TYPED_TEST(FloatMode, EveryFormGivesStableSortsBytes)
{
    using T = TypeParam;
    const auto lambda = [](T a, T b) { return a < b; };
    for (const Mode& mode : MODES) {
        const ModeOn on(mode);
        for (const bool both_zeros : {false, true}) {
            for (const std::size_t length : lengths()) {
                const std::vector<T> input =
                    drawn<T>(length, static_cast<std::uint32_t>(length) + 7, both_zeros);
                const std::vector<T> ascending = stably_sorted(input, std::less<T>());
                const std::vector<T> descending = stably_sorted(input, std::greater<T>());
                const std::string where = std::string(mode.name) + ", " + std::to_string(length) +
                                          " elements" + (both_zeros ? ", zeros of both signs" : "");

                std::vector<T> values = input;
                msort::stable_sort(values.begin(), values.end());
                EXPECT_TRUE(same_bytes(values, ascending)) << "std::less<>, " << where;

                values = input;
                msort::stable_sort(values.begin(), values.end(), std::greater<>());
                EXPECT_TRUE(same_bytes(values, descending)) << "std::greater<>, " << where;

                values = input;
                std::vector<T> scratch(length);
                msort::stable_sort(values.data(), values.data() + length, scratch.data(), lambda);
                EXPECT_TRUE(same_bytes(values, ascending)) << "a lambda, " << where;

                std::vector<Keyed<T> > records(length);
                for (std::size_t i = 0; i < length; ++i) {
                    records[i].key = input[i];
                }
                msort::stable_sort(records.begin(), records.end(), std::less<>(), &Keyed<T>::key);
                for (std::size_t i = 0; i < length; ++i) {
                    values[i] = records[i].key;
                }
                EXPECT_TRUE(same_bytes(values, ascending)) << "a projection, " << where;

                values = input;
                msort::stable_sort(msort::parallel(4), values.begin(), values.end());
                EXPECT_TRUE(same_bytes(values, ascending)) << "in parallel, " << where;
            }
        }
    }
}

#endif

}  // namespace
