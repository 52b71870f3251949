// Shows a merge sort at work: draws ten numbers from 0 to 99, writes them on one line,
// sorts them, writes them sorted on the next line, then waits for one key press and
// exits with that key's value.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <iostream>

#include <merge_sort/merge_sort.h>
#include "read_key.h"

namespace {

constexpr std::int32_t ITEM_COUNT = 10;
constexpr std::int32_t VALUE_RANGE = 100;

// A value in decimal, followed by a tab.
void show(std::int32_t value) { std::cout << value << '\t'; }

}  // namespace

int main()
{
    // A failed write only sets the stream's error state; the run goes on regardless.
    ignore_broken_pipes();

    // Both arrays are written before they are read: values by the draws, scratch by the sort.
    std::array<std::int32_t, ITEM_COUNT> values;
    std::array<std::int32_t, ITEM_COUNT> scratch;

    // The demonstration's numbers: the C library's generator, seeded once from the clock,
    // so that runs in the same second show the same numbers. Nothing depends on them
    // being unpredictable.
    std::srand(static_cast<unsigned>(std::time(nullptr)));  // NOLINT(cert-msc32-c,cert-msc51-cpp)
    for (std::int32_t& value : values) {
        value = std::rand() % VALUE_RANGE;  // NOLINT(cert-msc30-c,cert-msc50-cpp)
        show(value);
    }

    merge_sort(values.data(), scratch.data(), ITEM_COUNT);
    std::cout << '\n';

    for (const std::int32_t value : values) {
        show(value);
    }
    return read_key();
}
