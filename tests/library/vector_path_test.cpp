// The public choice of vector path (vector_path.h): what the processor offers, which one the
// sorts take, and choosing another by a call or by MSORT_VECTOR_PATH.

#include <merge_sort/stable_sort.h>
#include <merge_sort/vector_path.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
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

// Every path the library has, as its list gives them (src/kernels/path_list.h), whether
// or not this processor can run it.
std::vector<std::string> every_path()
{
    std::vector<std::string> names;
    for (const merge_sort_detail::PathRow& row : merge_sort_detail::PATHS) {
        names.emplace_back(row.name);
    }
    return names;
}

// Names of no path: each path's name misspelt (in capitals, with a space after, with a
// NUL after, cut short), and names of none.
std::vector<std::string> names_of_no_path()
{
    std::vector<std::string> names = {"", "sse2_no_such_path", " "};
    for (const std::string& path : every_path()) {
        std::string capitals = path;
        std::transform(
            capitals.begin(), capitals.end(), capitals.begin(),
            [](unsigned char letter) { return static_cast<char>(std::toupper(letter)); });
        names.push_back(capitals);
        names.push_back(path + " ");
        names.push_back(path + std::string(1, '\0'));
        names.push_back(path.substr(0, path.size() - 1));
    }
    // Cut short, one name may be another's ("avx" of "avx2", were there an "avx").
    const std::vector<std::string> paths = every_path();
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&paths](const std::string& name) {
                                   return std::find(paths.begin(), paths.end(), name) !=
                                          paths.end();
                               }),
                names.end());
    return names;
}

class VectorPath : public RestoresVectorPath {};

TEST_F(VectorPath, TheFastestAvailableIsTakenAndScalarIsAlwaysThere)
{
    const std::vector<std::string> paths = available();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.back(), "scalar");
    // Without MSORT_VECTOR_PATH (the test command sets none), the first is taken.
    EXPECT_EQ(paths.front(), msort::vector_path());
    // Each one a path of the list, once, in the list's order turned round: the fastest first.
    const std::vector<std::string> known = every_path();
    EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end(),
                               [&known](const std::string& a, const std::string& b) {
                                   return std::find(known.begin(), known.end(), a) >
                                          std::find(known.begin(), known.end(), b);
                               }));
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
    std::vector<std::string> names = names_of_no_path();
    const std::vector<std::string> known = every_path();
    names.insert(names.end(), known.begin(), known.end());
    for (const std::string& name : names) {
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
    // A variable's value ends at its first NUL: those names are left out here.
    for (const std::string& other : names_of_no_path()) {
        if (other.find('\0') == std::string::npos) {
            EXPECT_EQ(path_with_environment(other), paths.front()) << "'" << other << "'";
        }
    }
}

}  // namespace
