#ifndef DEMO_PROCESS_H
#define DEMO_PROCESS_H

// Runs the demo as a user meets it: as a real process, on a pseudo-terminal of the
// test's own, with keys typed into that terminal and its screen read back.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace demo_test {

using namespace std::chrono_literals;

// The built program, and the command that starts it by default.
std::vector<std::string> demo_command(std::vector<std::string> arguments = {});

// Where the program's standard output goes.
enum class Output {
    terminal,     // the pseudo-terminal, like its standard input
    file,         // a fresh file, read back with output_file_text()
    broken_pipe,  // a pipe whose reading end is already closed
    full_device,  // /dev/full: every write fails with ENOSPC
    closed,       // no descriptor 1 at all
};

struct Launch {
    std::vector<std::string> command = demo_command();
    Output output = Output::terminal;
    std::vector<std::pair<std::string, std::string>> environment;  // set on top of ours
};

// A wait status, as waitpid gives it, turned into what a shell would say.
struct Ending {
    bool exited = false;
    int exit_status = -1;  // when exited
    int signal = 0;        // when ended by a signal
};
std::string describe(const Ending& ending);

// One run of a command whose controlling terminal and standard input is a
// pseudo-terminal. The test holds both ends: it types on the master and inspects the
// slave's settings. A run still going when the session is destroyed is killed.
class TerminalSession {
public:
    explicit TerminalSession(const Launch& launch = {});
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Collects what the program writes to the terminal until `done` holds for all of it
    // so far, or the timeout passes. Returns whether `done` held.
    bool read_until(const std::function<bool(const std::string&)>& done,
                    std::chrono::milliseconds timeout = 20s);
    // Waits until the terminal is in key mode: no echo and no line editing; then collects
    // all that was written to the terminal before, so that the screen is complete up to
    // that point.
    bool wait_for_key_mode(std::chrono::milliseconds timeout = 20s);
    // Waits until the program has been stopped by a signal.
    [[nodiscard]] bool wait_until_stopped(std::chrono::milliseconds timeout = 20s) const;
    // Sets the terminal's settings, as another program on the same terminal would.
    void change_settings(const termios& settings) const;
    // Types bytes on the keyboard.
    void type(const std::string& keys) const;
    void send_signal(int signal_number) const;
    // Waits for the program to end, collecting its last output; kills it on a timeout.
    std::optional<Ending> wait_for_end(std::chrono::milliseconds timeout = 20s);

    [[nodiscard]] const std::string& screen() const { return screen_; }
    [[nodiscard]] std::string output_file_text() const;
    [[nodiscard]] termios settings() const;
    [[nodiscard]] const termios& settings_before() const { return settings_before_; }
    // Bytes typed on the terminal that nobody has read.
    [[nodiscard]] int unread_input() const;

private:
    // Collects what arrives within the timeout.
    void collect(std::chrono::milliseconds timeout);
    // Collects everything written to the terminal until now, without waiting for more.
    void collect_pending();

    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = -1;
    std::string output_path_;
    std::string screen_;
    termios settings_before_{};
};

// Whether two sets of terminal settings are the same in every field a program can change.
bool same_settings(const termios& a, const termios& b);

// Standard input for a run without a terminal.
struct Input {
    enum class Kind {
        file,      // a file holding `bytes`
        pipe,      // a pipe that has carried `bytes` and whose writer has closed it
        dev_null,  // /dev/null
        closed,    // no descriptor 0 at all
    };
    Kind kind = Kind::dev_null;
    std::string bytes;
};

// One run with no terminal at all, standard output to a file. Returns how it ended and
// what it wrote.
struct PlainRun {
    std::optional<Ending> ending;
    std::string output;
};
PlainRun run_without_terminal(const std::vector<std::string>& command, const Input& input,
                              std::chrono::milliseconds timeout = 20s);

// The two lines of numbers, each number followed by a tab, the first line ended by
// `newline` and the second by nothing. Empty when the text is not exactly that.
struct TwoLines {
    std::vector<std::int32_t> drawn;
    std::vector<std::int32_t> sorted;
};
std::optional<TwoLines> parse_two_lines(const std::string& text, const std::string& newline);

// A key for a table of tests: the bytes it sends, and the exit status it must give.
struct KeyCase {
    const char* name;
    std::string key;
    int exit_status;
};

// Names the case in test output, instead of a dump of its bytes.
inline void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

std::string temporary_path(const std::string& stem);
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

}  // namespace demo_test

#endif
