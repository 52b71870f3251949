// The program left in every way a user may leave it, and run with output that fails:
// the terminal always comes back as it was, and nothing crashes or hangs.

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <thread>

#include "demo_process.h"

namespace {

using namespace demo_test;

struct WayOut {
    const char* name;
    std::function<void(TerminalSession&)> act;
    Ending expected;
};

void PrintTo(const WayOut& c, std::ostream* out) { *out << c.name; }

Ending exit_with(int status) { return {true, status, 0}; }
Ending killed_by(int signal_number) { return {false, -1, signal_number}; }

const WayOut WAYS_OUT[] = {
    {"key", [](TerminalSession& s) { s.type("q"); }, exit_with('q')},
    {"ctrl_c", [](TerminalSession& s) { s.type("\x03"); }, killed_by(SIGINT)},
    {"ctrl_backslash", [](TerminalSession& s) { s.type("\x1c"); }, killed_by(SIGQUIT)},
    {"sigterm", [](TerminalSession& s) { s.send_signal(SIGTERM); }, killed_by(SIGTERM)},
    {"sighup", [](TerminalSession& s) { s.send_signal(SIGHUP); }, killed_by(SIGHUP)},
    // Signals that must not end the wait; the key that follows does.
    {"harmless_signals",
     [](TerminalSession& s) {
         for (const int signal_number : {SIGWINCH, SIGCONT, SIGCHLD, SIGURG}) {
             s.send_signal(signal_number);
             std::this_thread::sleep_for(30ms);
         }
         ASSERT_TRUE(s.wait_for_key_mode()) << "key mode lost to a harmless signal";
         s.type("h");
     },
     exit_with('h')},
    // Stopped by a signal it cannot catch, the terminal reset meanwhile by another
    // program (a shell does that): key mode comes back when it is continued.
    {"sigstop_reset_sigcont",
     [](TerminalSession& s) {
         s.send_signal(SIGSTOP);
         ASSERT_TRUE(s.wait_until_stopped()) << "not stopped";
         s.change_settings(s.settings_before());
         s.send_signal(SIGCONT);
         ASSERT_TRUE(s.wait_for_key_mode()) << "key mode did not come back";
         s.type("c");
     },
     exit_with('c')},
};

class DemoWayOut : public testing::TestWithParam<WayOut> {};

TEST_P(DemoWayOut, EndsAsExpectedAndRestoresTheTerminal)
{
    TerminalSession session;
    ASSERT_TRUE(session.wait_for_key_mode());
    GetParam().act(session);
    const auto ending = session.wait_for_end();
    ASSERT_TRUE(ending.has_value()) << "did not end";
    const Ending& expected = GetParam().expected;
    EXPECT_EQ(ending->exited, expected.exited) << describe(*ending);
    EXPECT_EQ(ending->exit_status, expected.exit_status) << describe(*ending);
    EXPECT_EQ(ending->signal, expected.signal) << describe(*ending);
    EXPECT_TRUE(same_settings(session.settings(), session.settings_before()));
}

INSTANTIATE_TEST_SUITE_P(WaysOut, DemoWayOut, testing::ValuesIn(WAYS_OUT),
                         [](const testing::TestParamInfo<WayOut>& test) {
                             return test.param.name;
                         });

struct FailingOutput {
    const char* name;
    Output output;
};

void PrintTo(const FailingOutput& c, std::ostream* out) { *out << c.name; }

const FailingOutput FAILING_OUTPUTS[] = {
    {"broken_pipe", Output::broken_pipe},
    {"full_device", Output::full_device},
    {"closed", Output::closed},
};

class DemoFailingOutput : public testing::TestWithParam<FailingOutput> {};

TEST_P(DemoFailingOutput, StillWaitsForTheKeyAndExitsWithIt)
{
    Launch launch;
    launch.output = GetParam().output;
    TerminalSession session(launch);
    ASSERT_TRUE(session.wait_for_key_mode()) << "ended or hung before the wait";
    session.type("k");
    const auto ending = session.wait_for_end();
    ASSERT_TRUE(ending.has_value()) << "did not end";
    EXPECT_TRUE(ending->exited && ending->exit_status == 'k') << describe(*ending);
    EXPECT_EQ(session.screen(), "") << "wrote somewhere it should not";
    EXPECT_TRUE(same_settings(session.settings(), session.settings_before()));
}

INSTANTIATE_TEST_SUITE_P(Outputs, DemoFailingOutput, testing::ValuesIn(FAILING_OUTPUTS),
                         [](const testing::TestParamInfo<FailingOutput>& test) {
                             return test.param.name;
                         });

// Ctrl-Z needs a shell with job control around the program: a real interactive bash on
// the test's terminal, without line editing so that the terminal stays in its usual mode.
TEST(DemoJobControl, CtrlZRestoresTheTerminalAndFgResumesTheWait)
{
    Launch launch;
    launch.command = {"/bin/bash", "--norc", "--noprofile", "--noediting", "-i"};
    launch.environment = {{"PS1", "$ "}, {"TERM", "dumb"}};
    TerminalSession shell(launch);
    const auto shows = [](const std::string& text) {
        return [text](const std::string& screen) { return screen.find(text) != std::string::npos; };
    };
    ASSERT_TRUE(shell.read_until(shows("$ "))) << shell.screen();
    const termios shell_settings = shell.settings();

    shell.type(demo_command().front() + "\r");
    ASSERT_TRUE(shell.wait_for_key_mode()) << shell.screen();
    shell.type("\x1a");
    ASSERT_TRUE(shell.read_until(shows("Stopped"))) << shell.screen();
    EXPECT_TRUE(same_settings(shell.settings(), shell_settings))
        << "left in key mode while stopped";

    shell.type("fg; echo \"status=$?\"\r");
    ASSERT_TRUE(shell.wait_for_key_mode()) << "key mode did not come back: " << shell.screen();
    const std::size_t before_key = shell.screen().size();
    shell.type("k");
    // Nothing between the key and the shell's next prompt but the status line: no echo.
    ASSERT_TRUE(shell.read_until([before_key](const std::string& screen) {
        return screen.find("$ ", before_key) != std::string::npos;
    })) << shell.screen();
    EXPECT_EQ(shell.screen().substr(before_key), "status=107\r\n$ ");
    EXPECT_TRUE(same_settings(shell.settings(), shell_settings));

    shell.type("exit\r");
    const auto ending = shell.wait_for_end();
    ASSERT_TRUE(ending.has_value());
}

}  // namespace
