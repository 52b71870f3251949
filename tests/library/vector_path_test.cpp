// The public choice of vector path (vector_path.h): what the processor offers, which one the
// sorts take, and choosing another by a call or by MSORT_VECTOR_PATH.

#include <merge_sort/stable_sort.h>
#include <merge_sort/vector_path.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/restores_vector_path.h"
#include "test_seams.h"

namespace {

std::vector<std::string> available()
{
    const std::vector<const char*> names = msort::available_vector_paths();
    return {names.begin(), names.end()};
}

class VectorPath : public RestoresVectorPath {};

TEST_F(VectorPath, TheFastestAvailableIsTakenAndScalarIsAlwaysThere)
{
    const std::vector<std::string> paths = available();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.back(), "scalar");
    // Without MSORT_VECTOR_PATH (the test command sets none), the first is taken.
    EXPECT_EQ(paths.front(), msort::vector_path());
    const std::vector<std::string> known = {"avx512", "avx2", "neon", "scalar"};
    for (const std::string& path : paths) {
        EXPECT_NE(std::find(known.begin(), known.end(), path), known.end()) << path;
        EXPECT_EQ(std::count(paths.begin(), paths.end(), path), 1) << path;
    }
}

TEST_F(VectorPath, EachAvailablePathSortsAndIsTheOneTaken)
{
    std::mt19937 random(7);
    for (const std::string& path : available()) {
        ASSERT_TRUE(msort::set_vector_path(path)) << path;
        EXPECT_EQ(msort::vector_path(), path);
        std::vector<std::int64_t> values(5000);
        for (std::int64_t& value : values) {
            value = static_cast<std::int64_t>(random()) - (1LL << 31U);
        }
        std::vector<std::int64_t> expected = values;
        std::stable_sort(expected.begin(), expected.end());
        std::vector<std::int32_t> ints(values.begin(), values.end());
        msort::stable_sort(values.begin(), values.end());
        EXPECT_EQ(values, expected) << path;
        if (path != "scalar") {  // the scalar path has int32 ascending only
            EXPECT_STREQ(merge_sort_detail::last_sort_numbers_kernel(), path.c_str());
        }
        msort::stable_sort(ints.begin(), ints.end());
        EXPECT_TRUE(std::is_sorted(ints.begin(), ints.end())) << path;
        EXPECT_STREQ(merge_sort_detail::last_sort_numbers_kernel(), path.c_str());
    }
}

TEST_F(VectorPath, NamesOfNoAvailablePathAreRefusedAndChangeNothing)
{
    const std::string before = msort::vector_path();
    const std::vector<std::string> paths = available();
    for (const std::string_view name : {"", "AVX2", "avx2 ", "sse2", "avx512\0", "neon", "avx2"}) {
        const bool is_available = std::find(paths.begin(), paths.end(), name) != paths.end();
        EXPECT_EQ(msort::set_vector_path(name), is_available) << "'" << name << "'";
        if (!is_available) {
            EXPECT_EQ(msort::vector_path(), before) << "'" << name << "'";
        }
        EXPECT_TRUE(msort::set_vector_path(before));
    }
}

// What a program prints as its path when started with MSORT_VECTOR_PATH set to `value`.
std::string path_with_environment(const std::string& value)
{
    int output[2] = {-1, -1};
    if (pipe(output) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::string setting = "MSORT_VECTOR_PATH=" + value;
    std::string program = VECTOR_PATH_PRINT;
    char* argv[] = {program.data(), nullptr};
    char* envp[] = {setting.data(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    std::string printed;
    char buffer[64];
    for (ssize_t got = 0; (got = read(output[0], buffer, sizeof buffer)) > 0;) {
        printed.append(buffer, static_cast<std::size_t>(got));
    }
    close(output[0]);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return {};
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << value;
    if (!printed.empty() && printed.back() == '\n') {
        printed.pop_back();
    }
    return printed;
}

TEST(VectorPathEnvironment, NamesAnAvailablePathOrIsIgnored)
{
    const std::vector<std::string> paths = available();
    for (const std::string& path : paths) {
        EXPECT_EQ(path_with_environment(path), path);
    }
    for (const std::string& other : {std::string("sse2"), std::string("AVX2"), std::string()}) {
        EXPECT_EQ(path_with_environment(other), paths.front()) << "'" << other << "'";
    }
}

}  // namespace
