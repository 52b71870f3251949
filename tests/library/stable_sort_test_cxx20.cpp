// The template sort's tests once more, compiled as C++20, which adds the range forms. A
// file of its own, so that tools that go by file (clang-tidy's gate) take each build of
// the tests as a job of its own.
#include "stable_sort_test.cpp"  // NOLINT(bugprone-suspicious-include)
