// Must not compile: a container where the scratch iterator goes.
// Refused in C++17 and C++20 with: a container where the scratch iterator goes
#include <merge_sort/stable_sort.h>

#include <string>
#include <vector>

int main()
{
    std::vector<std::string> values = {"c", "a", "b"};
    std::vector<std::string> scratch(3);
    msort::stable_sort(values.begin(), values.end(), scratch);
}
