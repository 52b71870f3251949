// The program as a user meets it: started on a terminal, a key pressed, its output and
// exit status read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "demo_process.h"

namespace {

using namespace demo_test;

bool both_lines_out(const std::string& text)
{
    return std::count(text.begin(), text.end(), '\t') >= 20;
}

// Every number lies from 0 to 99, and the second line holds those of the first, each as
// often as drawn, in order.
void expect_sorted_draw(const TwoLines& lines)
{
    for (const std::int32_t value : lines.drawn) {
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 99);
    }
    std::vector<std::int32_t> expected = lines.drawn;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines.sorted, expected);
}

TEST(DemoOnTerminal, ShowsBothLinesBeforeTheKeyAndNothingAfterIt)
{
    TerminalSession session;
    // The sorted line must be on the screen while the program waits.
    ASSERT_TRUE(session.read_until(both_lines_out)) << "screen: " << session.screen();
    ASSERT_TRUE(session.wait_for_key_mode());
    const std::string shown = session.screen();
    // The terminal turns the program's newline into carriage return and newline.
    const auto lines = parse_two_lines(shown, "\r\n");
    ASSERT_TRUE(lines.has_value()) << "not two lines of numbers: " << testing::PrintToString(shown);
    expect_sorted_draw(*lines);

    session.type("q");
    const auto ending = session.wait_for_end();
    ASSERT_TRUE(ending.has_value()) << "still waiting after a key";
    EXPECT_TRUE(ending->exited && ending->exit_status == 'q') << describe(*ending);
    // No echo of the key, and nothing else after it.
    EXPECT_EQ(session.screen(), shown);
    EXPECT_TRUE(same_settings(session.settings(), session.settings_before()));
}

// Keys that a terminal in its usual mode would swallow or change (Enter, Ctrl-D, Ctrl-S,
// Ctrl-V, Backspace) must each arrive as the byte the key sends. Keys that send several
// bytes (escape sequences, UTF-8 letters) give their first, and the rest is discarded.
const KeyCase KEYS[] = {
    {"letter", "a", 97},
    {"capital", "Z", 90},
    {"digit", "7", 55},
    {"space", " ", 32},
    {"enter", "\r", 13},
    {"line_feed", "\n", 10},
    {"backspace", "\x7f", 127},
    {"ctrl_d", "\x04", 4},
    {"ctrl_s", "\x13", 19},
    {"ctrl_q", "\x11", 17},
    {"ctrl_v", "\x16", 22},
    {"ctrl_u", "\x15", 21},
    {"arrow_up", "\x1b[A", 27},
    {"f1", "\x1bOP", 27},
    {"f5", "\x1b[15~", 27},
    {"alt_x", "\x1bx", 27},
    {"lone_escape", "\x1b", 27},
    {"e_acute", "\xc3\xa9", 0xc3},
    {"euro_sign", "\xe2\x82\xac", 0xe2},
    {"emoji", "\xf0\x9f\x99\x82", 0xf0},
};

class DemoKey : public testing::TestWithParam<KeyCase> {};

TEST_P(DemoKey, ExitsWithTheKeysValueAndWritesExactBytes)
{
    // Standard output to a file, keys from the terminal: the file gets the exact bytes.
    Launch launch;
    launch.output = Output::file;
    TerminalSession session(launch);
    ASSERT_TRUE(session.wait_for_key_mode());
    session.type(GetParam().key);
    const auto ending = session.wait_for_end();
    ASSERT_TRUE(ending.has_value()) << "still waiting after a key";
    EXPECT_TRUE(ending->exited && ending->exit_status == GetParam().exit_status)
        << describe(*ending);

    const std::string written = session.output_file_text();
    const auto lines = parse_two_lines(written, "\n");
    ASSERT_TRUE(lines.has_value())
        << "not two lines of numbers: " << testing::PrintToString(written);
    expect_sorted_draw(*lines);
    EXPECT_EQ(session.screen(), "") << "the key was echoed or something else was shown";
    EXPECT_TRUE(same_settings(session.settings(), session.settings_before()));
    EXPECT_EQ(session.unread_input(), 0) << "part of the key is left for the shell";
}

INSTANTIATE_TEST_SUITE_P(Keys, DemoKey, testing::ValuesIn(KEYS),
                         [](const testing::TestParamInfo<KeyCase>& test) {
                             return test.param.name;
                         });

struct InputCase {
    const char* name;
    Input input;
    int exit_status;
};

// Names the case in test output, instead of a dump of its bytes.
void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

// Without a terminal the key is the next byte of the input; at its end, 255 (EOF).
const InputCase INPUTS[] = {
    {"file", {Input::Kind::file, "xyz"}, 'x'},
    {"file_high_byte", {Input::Kind::file, "\x80rest"}, 128},
    {"empty_file", {Input::Kind::file, ""}, 255},
    {"pipe", {Input::Kind::pipe, "k\n"}, 'k'},
    {"ended_pipe", {Input::Kind::pipe, ""}, 255},
    {"dev_null", {Input::Kind::dev_null, ""}, 255},
    {"closed", {Input::Kind::closed, ""}, 255},
};

class DemoWithoutTerminal : public testing::TestWithParam<InputCase> {};

TEST_P(DemoWithoutTerminal, TakesTheNextByteOrEndsAtEndOfInput)
{
    const PlainRun run = run_without_terminal(demo_command(), GetParam().input);
    ASSERT_TRUE(run.ending.has_value()) << "hung on input that has ended";
    EXPECT_TRUE(run.ending->exited && run.ending->exit_status == GetParam().exit_status)
        << describe(*run.ending);
    const auto lines = parse_two_lines(run.output, "\n");
    ASSERT_TRUE(lines.has_value()) << testing::PrintToString(run.output);
    expect_sorted_draw(*lines);
}

INSTANTIATE_TEST_SUITE_P(Inputs, DemoWithoutTerminal, testing::ValuesIn(INPUTS),
                         [](const testing::TestParamInfo<InputCase>& test) {
                             return test.param.name;
                         });

// The ten numbers that the C library's generator gives, seeded with `second`, as the
// program draws them.
std::vector<std::int32_t> draw_of_second(std::time_t second)
{
    std::srand(static_cast<unsigned>(second));
    std::vector<std::int32_t> draw;
    draw.reserve(10);
    for (int i = 0; i < 10; ++i) {
        // The program's own generator, on purpose.
        draw.push_back(std::rand() % 100);  // NOLINT(cert-msc30-c,cert-msc50-cpp)
    }
    return draw;
}

// The numbers are those of the generator seeded with the calendar second the run started
// in, exactly, and depend on nothing else: not on arguments, not on anything else about
// the run.
TEST(DemoSeeding, DrawsWhatTheCurrentSecondSeedsWhateverTheArguments)
{
    const std::vector<std::vector<std::string>> argument_sets = {
        {}, {"--help"}, {"-n", "5", "7"}, {"", "two words"}, {"--seed=1"}};
    for (const auto& arguments : argument_sets) {
        const std::time_t before = std::time(nullptr);
        const PlainRun run = run_without_terminal(demo_command(arguments), {});
        const std::time_t after = std::time(nullptr);
        const auto lines = parse_two_lines(run.output, "\n");
        ASSERT_TRUE(lines.has_value()) << testing::PrintToString(run.output);
        bool seeded_by_a_second_of_the_run = false;
        for (std::time_t second = before; second <= after; ++second) {
            seeded_by_a_second_of_the_run |= lines->drawn == draw_of_second(second);
        }
        EXPECT_TRUE(seeded_by_a_second_of_the_run)
            << "arguments " << testing::PrintToString(arguments) << ": drew "
            << testing::PrintToString(lines->drawn) << ", but seeding with " << before << " gives "
            << testing::PrintToString(draw_of_second(before));
    }
}

TEST(DemoSeeding, RunsInDifferentSecondsShowDifferentNumbers)
{
    const std::string first = run_without_terminal(demo_command(), {}).output;
    const std::time_t then = std::time(nullptr);
    while (std::time(nullptr) == then) {
        std::this_thread::sleep_for(20ms);
    }
    const std::string second = run_without_terminal(demo_command(), {}).output;
    ASSERT_TRUE(parse_two_lines(first, "\n").has_value()) << first;
    EXPECT_NE(first, second) << "the seed does not follow the clock";
}

}  // namespace
