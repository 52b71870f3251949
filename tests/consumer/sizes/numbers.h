#ifndef NUMBERS_H
#define NUMBERS_H

// The input of the size consumers: a few thousand numbers in no order, from the program's
// argument count, so that no compiler sorts them at compile time.

#include <cstddef>
#include <vector>

template <typename T>
std::vector<T> unsorted_numbers(int seed)
{
    std::vector<T> values(5000);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<T>((i * 7919U + static_cast<std::size_t>(seed)) % 1009U);
    }
    return values;
}

#endif
