#ifndef TESTS_SUPPORT_PATTERNS_H
#define TESTS_SUPPORT_PATTERNS_H

// The inputs of the template sort's tests: the lengths, and the patterns their keys are
// drawn by.

#include <cstddef>
#include <cstdint>
#include <random>

using Random = std::mt19937;

// Lengths around the template's short range and powers of two, and a few longer ones.
inline const std::size_t LENGTHS[] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   9,   15,   16,  17,
                                      31, 32, 33, 63, 64, 65, 100, 127, 128, 129, 1000, 4097};

// How an input's keys are drawn: `key(i, n, random)` gives the i-th of n.
enum class Pattern { random, few_distinct, ascending, descending, organ_pipe };
inline const Pattern PATTERNS[] = {Pattern::random, Pattern::few_distinct, Pattern::ascending,
                                   Pattern::descending, Pattern::organ_pipe};

inline std::int64_t key(Pattern pattern, std::size_t i, std::size_t n, Random& random)
{
    const auto index = static_cast<std::int64_t>(i);
    const auto count = static_cast<std::int64_t>(n);
    switch (pattern) {
    case Pattern::random: return static_cast<std::int64_t>(random()) - 0x80000000LL;
    case Pattern::few_distinct: return static_cast<std::int64_t>(random() % 4);
    case Pattern::ascending: return index / 3;
    case Pattern::descending: return (count - index) / 3;
    case Pattern::organ_pipe: return index < count / 2 ? index : count - index;
    }
    return 0;
}

struct Record {
    std::int64_t key;
    std::int64_t payload;
};

#endif
