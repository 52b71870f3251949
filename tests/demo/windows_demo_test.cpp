// The Windows build, with the console's own _getch, run under Wine on a pseudo-terminal:
// Wine's console takes its keys from the terminal it runs in.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <merge_sort/vector_path.h>

#include "demo_process.h"

namespace {

using namespace demo_test;

const KeyCase KEYS[] = {
    {"letter", "a", 97},
    {"digit", "7", 55},
    {"enter", "\r", 13},
};

class WindowsDemoUnderWine : public testing::TestWithParam<KeyCase> {};

TEST_P(WindowsDemoUnderWine, WritesWindowsLinesAndExitsWithTheKey)
{
    // Both are empty where MinGW-w64 or Wine was not found.
    constexpr char WINE[] = WINE_PATH;
    constexpr char EXE[] = WINDOWS_DEMO_PATH;
    if (WINE[0] == '\0' || EXE[0] == '\0') {
        GTEST_SKIP() << "needs MinGW-w64 and Wine (g++-mingw-w64-x86-64-posix, wine)";
    }

    Launch launch;
    launch.command = {WINE, EXE};
    launch.output = Output::file;
    launch.environment = {{"WINEPREFIX", WINE_PREFIX},
                          {"WINEDEBUG", "-all"},
                          {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
    TerminalSession session(launch);

    // Both lines out, and Wine's console reading the terminal key by key: keys typed
    // before it has taken the terminal over are lost.
    const auto both_lines_out = [&session] {
        const std::string text = session.output_file_text();
        return std::count(text.begin(), text.end(), '\t') >= 20;
    };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!both_lines_out() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(session.wait_for_key_mode(60s)) << "Wine's console never took the terminal";

    const std::string written = session.output_file_text();
    // Text mode writes the first line's newline as carriage return and newline.
    const auto lines = parse_two_lines(written, "\r\n");
    ASSERT_TRUE(lines.has_value()) << testing::PrintToString(written);
    std::vector<std::int32_t> expected = lines->drawn;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines->sorted, expected);
    EXPECT_TRUE(std::all_of(expected.begin(), expected.end(),
                            [](std::int32_t value) { return value >= 0 && value <= 99; }));

    session.type(GetParam().key);
    const auto ending = session.wait_for_end(60s);
    ASSERT_TRUE(ending.has_value()) << "still waiting after a key";
    EXPECT_TRUE(ending->exited && ending->exit_status == GetParam().exit_status)
        << describe(*ending);
    EXPECT_EQ(session.output_file_text(), written) << "wrote more after the key";
}

INSTANTIATE_TEST_SUITE_P(Keys, WindowsDemoUnderWine, testing::ValuesIn(KEYS),
                         [](const testing::TestParamInfo<KeyCase>& test) {
                             return test.param.name;
                         });

// The Windows build's sort, through a small check program of the same build: it says
// which vector path the sort took, and checks every path it has against
// std::stable_sort. It must take the fastest path that the library takes on this
// processor natively (on one with AVX2 or AVX-512, as the one running Wine here may be, a
// vector path), and check every path that one can run.
TEST(WindowsSortUnderWine, TakesTheVectorPathWhereTheProcessorHasOneAndSortsOnEveryPath)
{
    constexpr char WINE[] = WINE_PATH;
    constexpr char CHECK[] = WINDOWS_PATH_CHECK_PATH;
    if (WINE[0] == '\0' || CHECK[0] == '\0') {
        GTEST_SKIP() << "needs MinGW-w64 and Wine (g++-mingw-w64-x86-64-posix, wine)";
    }
    const PlainRun run =
        run_without_terminal({"/usr/bin/env", std::string("WINEPREFIX=") + WINE_PREFIX,
                              "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=", WINE, CHECK},
                             Input{}, 120s);
    ASSERT_TRUE(run.ending.has_value()) << "the check program did not end";
    EXPECT_TRUE(run.ending->exited && run.ending->exit_status == 0) << describe(*run.ending) << "\n"
                                                                    << run.output;
    // The paths this test's own build of the library has on the same processor: the
    // Windows build must take the same fastest one, and check each of them.
    const std::vector<const char*> paths = msort::available_vector_paths();
    ASSERT_FALSE(paths.empty());
    const std::string best = paths.front();
    RecordProperty("windows_merge_path", best);
    std::cout << "the Windows build under Wine says: "
              << run.output.substr(0, run.output.find('\n')) << "\n";
    EXPECT_NE(run.output.find("vector path: " + best), std::string::npos) << run.output;
    for (const char* const path : paths) {
        EXPECT_NE(run.output.find(std::string(path) + " path: checked"), std::string::npos)
            << run.output;
    }
    // And, apart from either build's own check, the compiler's CPUID check of the x86-64
    // paths' instruction sets.
#if defined(__x86_64__)
    const bool avx2 = __builtin_cpu_supports("avx2");
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
#else
    const bool avx2 = false;
    const bool avx512 = false;
#endif
    if (avx2) {
        EXPECT_NE(run.output.find("avx2 path: checked"), std::string::npos) << run.output;
    }
    if (avx512) {
        EXPECT_NE(run.output.find("avx512 path: checked"), std::string::npos) << run.output;
    }
}

}  // namespace
