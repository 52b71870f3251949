// Every element type that std::stable_sort takes, in every form and iterator kind
// (every_type_table.h). The build makes one program of each group of types below, named
// by EVERY_TYPE_GROUP, as C++17 and as C++20, so that the compilers spread the table over
// the cores.
#include "every_type_table.h"

using every_type::EveryElementType;

#ifdef __cpp_char8_t
#define CHAR8_TYPE , char8_t
#else
#define CHAR8_TYPE
#endif

#if EVERY_TYPE_GROUP == 0
EVERY_TYPE_TESTS(Types, bool, signed char, unsigned char)
#elif EVERY_TYPE_GROUP == 1
EVERY_TYPE_TESTS(Types, short, unsigned short, int)
#elif EVERY_TYPE_GROUP == 2
EVERY_TYPE_TESTS(Types, unsigned, long, unsigned long)
#elif EVERY_TYPE_GROUP == 3
EVERY_TYPE_TESTS(Types, long long, unsigned long long, char)
#elif EVERY_TYPE_GROUP == 4
EVERY_TYPE_TESTS(Types, wchar_t, char16_t, char32_t CHAR8_TYPE)
#elif EVERY_TYPE_GROUP == 5
EVERY_TYPE_TESTS(Types, float, double, long double)
#elif EVERY_TYPE_GROUP == 6
EVERY_TYPE_TESTS(Types, every_type::Colour, every_type::Size, every_type::Pair)
#elif EVERY_TYPE_GROUP == 7
EVERY_TYPE_TESTS(Types, every_type::Tuple, every_type::Record)
#elif EVERY_TYPE_GROUP == 8
EVERY_TYPE_TESTS(Types, std::string, every_type::MoveOnly)
#else
#error "EVERY_TYPE_GROUP names no group of this file's"
#endif
