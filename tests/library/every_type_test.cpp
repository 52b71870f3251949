// Every element type that std::stable_sort takes, in every form and iterator kind
// (every_type_table.h). The build makes one program of each group of types below, named
// by EVERY_TYPE_GROUP, as C++17 and as C++20, so that the compilers spread the table over
// the cores; groups past the first through sources of its own that define the macro and
// include this file, so that tools that go by file (clang-tidy) analyse the table once
// per language, not once per group.
#include "every_type_table.h"

#include <string>

namespace {

using every_type::check_every_form;

#ifndef EVERY_TYPE_GROUP
#define EVERY_TYPE_GROUP 0
#endif

#if EVERY_TYPE_GROUP == 0
using Types = testing::Types<bool, signed char, unsigned char>;
#elif EVERY_TYPE_GROUP == 1
using Types = testing::Types<short, unsigned short, int>;
#elif EVERY_TYPE_GROUP == 2
using Types = testing::Types<unsigned, long, unsigned long>;
#elif EVERY_TYPE_GROUP == 3
using Types = testing::Types<long long, unsigned long long, char>;
#elif EVERY_TYPE_GROUP == 4
#ifdef __cpp_char8_t
using Types = testing::Types<wchar_t, char16_t, char32_t, char8_t>;
#else
using Types = testing::Types<wchar_t, char16_t, char32_t>;
#endif
#elif EVERY_TYPE_GROUP == 5
using Types = testing::Types<float, double, long double>;
#elif EVERY_TYPE_GROUP == 6
using Types = testing::Types<every_type::Colour, every_type::Size, every_type::Pair>;
#elif EVERY_TYPE_GROUP == 7
using Types = testing::Types<every_type::Tuple, every_type::Record>;
#elif EVERY_TYPE_GROUP == 8
using Types = testing::Types<std::string, every_type::MoveOnly>;
#else
#error "EVERY_TYPE_GROUP names no group of this file's"
#endif

template <typename T>
class EveryElementType : public testing::Test {
    // The typed tests' fixture: the type is all it holds.
};
TYPED_TEST_SUITE(EveryElementType, Types, testing::internal::DefaultNameGenerator);

// Each iterator kind with the orders that reach what it can break: the kernels (the default
// order and std::greater on contiguous elements, and 8- and 16-bit integers widened from
// any kind), the key path (the projection), the template merges (the key-only comparator)
// and, through them, every indexing of the iterators.
TYPED_TEST(EveryElementType, SortsAsStdStableSortInEveryFormAndIteratorKind)
{
    using namespace every_type;  // NOLINT(google-build-using-namespace): the table's own names
    using T = TypeParam;
    check_every_form<Pointer, T, DefaultOrder, true>();
    check_every_form<Pointer, T, Projected, true>();
    check_every_form<Vector, T, Greater, true>();
    check_every_form<Vector, T, ByKey, false>();
    check_every_form<Deque, T, Projected, false>();
    check_every_form<IntDifference, T, Greater, false>();
    check_every_form<ConvertsToPointer, T, DefaultOrder, true>();
    check_every_form<ConvertsToPointer, T, ByKey, false>();
}

}  // namespace
