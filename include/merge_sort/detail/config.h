#ifndef MERGE_SORT_DETAIL_CONFIG_H
#define MERGE_SORT_DETAIL_CONFIG_H

// What every layer of the sort shares: which language it is compiled as (C++20's ranges
// and concepts, or C++17; each has an inline namespace of its own, so that a program whose
// files are compiled as both still has one definition of each), the one index type, the
// two orders, the one list of the number types that the kernels sort, and the compiler
// barrier that keeps apart two types' accesses to the same memory.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#if __has_include(<version>)
#include <version>
#endif
#if defined(__cpp_lib_ranges) && defined(__cpp_lib_concepts)
#define MSORT_HAS_RANGES 1
#define MSORT_LANGUAGE cxx20
#include <concepts>
#include <ranges>
#else
#define MSORT_LANGUAGE cxx17
#endif

namespace msort::detail {

using Index = std::ptrdiff_t;

enum class Order { ascending, descending };

// A barrier to the compiler's view of memory (GCC and clang; MSVC assumes no type-based
// aliasing): no access is moved across it, and none after it is taken from what the types
// of those before it would let the optimiser assume.
inline void compiler_memory_barrier() noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    __asm__ __volatile__("" ::: "memory");
#endif
}

template <typename... T>
struct TypeList {
    // Types as a list, to be taken apart by a template.
};

// The number types that the kernels sort: the one list of them. The library's dispatch,
// the sequential and the parallel sort's choice of the kernels, and the tests' type lists
// are all made from it.
using NumberTypes =
    TypeList<std::int32_t, std::uint32_t, float, std::int64_t, std::uint64_t, double>;

// T's place in a list, -1 if it is not in it.
template <typename T, typename... List>
constexpr int place_in(TypeList<List...> /*list*/)
{
    int place = 0;
    const bool found = ((std::is_same_v<T, List> || (++place, false)) || ...);
    return found ? place : -1;
}

template <typename T>
constexpr int NUMBER_TYPE = place_in<T>(NumberTypes{});

template <typename T>
constexpr bool is_number_type()
{
    return NUMBER_TYPE<T> >= 0;
}

}  // namespace msort::detail

#endif
