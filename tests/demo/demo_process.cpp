/*
 * Starts a command in a child process with chosen standard descriptors, then watches it from
 * outside until it ends or a deadline passes. Both ways of running it prepare the arguments and
 * environment before fork, wire the descriptors in the child and end in the same exec step. A
 * terminal session keeps the master and the slave open for its whole life: output gathers in
 * screen_ through the master, while settings are read through the slave, even after the program is
 * gone. Waiting is done by polling against a steady clock, so a hang becomes a false or empty
 * result. Setup errors throw instead.
 */
#include "demo_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace demo_test {

namespace {

using Clock = std::chrono::steady_clock;

// Call it directly after the failing call, because the message takes its reason from errno.
[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// A command and its environment, made ready before fork: the child then only has to
// make plain system calls.
class PreparedExec {
public:
    // The pointer arrays are filled only once words_ and variables_ are complete, since a later
    // push_back could move the strings and leave the pointers dangling.
    PreparedExec(std::vector<std::string> command,
                 const std::vector<std::pair<std::string, std::string>>& environment)
        : words_(std::move(command))
    {
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string entry = *variable;
            const std::string name = entry.substr(0, entry.find('='));
            // An inherited variable that the caller also sets is dropped, so the child sees one
            // value per name. With TERM=xterm inherited and {"TERM", "dumb"} given, only TERM=dumb
            // is passed on.
            const bool replaced =
                std::any_of(environment.begin(), environment.end(),
                            [&name](const auto& setting) { return setting.first == name; });
            if (!replaced) {
                variables_.push_back(entry);
            }
        }
        for (const auto& [name, value] : environment) {
            variables_.push_back(name);
            variables_.back().append("=").append(value);
        }
        for (std::string& word : words_) {
            argv_.push_back(word.data());
        }
        // execve finds the end of both arrays by a null pointer, here and in envp_.
        argv_.push_back(nullptr);
        for (std::string& variable : variables_) {
            envp_.push_back(variable.data());
        }
        envp_.push_back(nullptr);
    }

    // In the child, between fork and exec, with its standard descriptors in place. Only
    // async-signal-safe system calls: nothing is allocated, no lock is taken.
    [[noreturn]] void exec_in_child() const
    {
        // Nothing of the test's own (the terminal's master, pipes, files) is inherited.
        for (int fd = 3; fd < 256; ++fd) {
            close(fd);
        }
        // Ctrl-\ and SIGQUIT would otherwise leave core files behind.
        const rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        // The test runner may ignore or block signals; the program must meet them fresh.
        sigset_t none;
        // The signal mask and ignored signals survive exec, so both have to be reset here. The
        // loop also meets SIGKILL and SIGSTOP, whose actions cannot be set; those calls fail
        // without effect.
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction default_action = {};
        default_action.sa_handler = SIG_DFL;
        sigemptyset(&default_action.sa_mask);
        for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
            sigaction(signal_number, &default_action, nullptr);
        }
        // execve does not search PATH, so the first word must be a path to the program. It returns
        // only on failure; _exit then ends the child without running the exit handlers or flushing
        // the stdio buffers copied from the test.
        execve(argv_[0], argv_.data(), envp_.data());
        _exit(127);
    }

private:
    std::vector<std::string> words_;
    std::vector<std::string> variables_;
    // These point into words_ and variables_, so a copy of this object would still refer to the
    // original's strings.
    std::vector<char*> argv_;
    std::vector<char*> envp_;
};

// Fields that do not apply keep their defaults, which lets tests compare all three. Exiting with
// 'q' gives {true, 113, 0}; death by SIGINT gives {false, -1, 2}.
Ending ending_from(int status)
{
    Ending ending;
    if (WIFEXITED(status)) {
        ending.exited = true;
        ending.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        ending.signal = WTERMSIG(status);
    }
    return ending;
}

// Checks the child before the clock, so one that has already ended is reported even with a timeout
// of zero.
std::optional<Ending> wait_with_timeout(pid_t pid, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t result = waitpid(pid, &status, WNOHANG);
        if (result == pid) {
            return ending_from(status);
        }
        if (result < 0 && errno != EINTR) {
            return std::nullopt;
        }
        // The blocking wait after SIGKILL reaps the child, leaving no zombie. The result is empty,
        // not "killed by signal 9", so that a hang cannot pass for an ending of the program's own.
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(5ms);
    }
}

}  // namespace

std::vector<std::string> demo_command(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), DEMO_PATH);
    return arguments;
}

std::string describe(const Ending& ending)
{
    if (ending.exited) {
        return "exit status " + std::to_string(ending.exit_status);
    }
    return std::string("signal ") + strsignal(ending.signal);
}

// mkstemp fills in the X's in place and creates the file, which reserves the name. The empty file
// stays behind, and removing it is up to the caller.
std::string temporary_path(const std::string& stem)
{
    std::string path = std::filesystem::temp_directory_path().string() + "/" + stem + "-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0) {
        fail("mkstemp");
    }
    close(fd);
    return path;
}

std::string read_file(const std::string& path)
{
    const std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, flushed and closed at the end of the statement, so the file can be
// reopened for reading straight away.
void write_file(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

TerminalSession::TerminalSession(const Launch& launch)
{
    // O_NOCTTY, here and for the slave, keeps the terminal from becoming the test's own
    // controlling terminal. The slave can be opened only after grantpt and unlockpt.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        fail("posix_openpt");
    }
    const char* slave_name = ptsname(master_);
    slave_ = slave_name == nullptr ? -1 : open(slave_name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        fail("open slave");
    }
    // Taken before the fork, so the program cannot have changed anything yet; tests compare the
    // final settings with these.
    if (tcgetattr(slave_, &settings_before_) != 0) {
        fail("tcgetattr");
    }

    int output_fd = slave_;
    int pipe_fds[2] = {-1, -1};
    switch (launch.output) {
    case Output::terminal: break;
    case Output::file:
        output_path_ = temporary_path("demo-output");
        output_fd = open(output_path_.c_str(), O_WRONLY | O_TRUNC);
        break;
    case Output::broken_pipe:
        if (pipe(pipe_fds) != 0) {
            fail("pipe");
        }
        // With the reader closed before the fork, no process holds that end and the program's
        // first write already meets a broken pipe.
        close(pipe_fds[0]);
        output_fd = pipe_fds[1];
        break;
    case Output::full_device: output_fd = open("/dev/full", O_WRONLY); break;
    case Output::closed: output_fd = -1; break;
    }
    if (launch.output != Output::terminal && launch.output != Output::closed && output_fd < 0) {
        fail("open output");
    }

    const PreparedExec exec(launch.command, launch.environment);
    pid_ = fork();
    if (pid_ < 0) {
        fail("fork");
    }
    if (pid_ == 0) {
        // The order matters: only a session leader without a terminal can take one as its
        // controlling terminal. That is what turns a typed Ctrl-C into a signal for the program.
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, STDIN_FILENO);
        // Standard error goes to the terminal whatever launch.output says, so stray messages
        // appear in screen().
        dup2(slave_, STDERR_FILENO);
        if (output_fd >= 0) {
            dup2(output_fd, STDOUT_FILENO);
        } else {
            close(STDOUT_FILENO);
        }
        exec.exec_in_child();
    }
    if (output_fd != slave_ && output_fd >= 0) {
        close(output_fd);
    }
}

TerminalSession::~TerminalSession()
{
    // After wait_for_end pid_ is -1, and kill with -1 would signal every process the test is
    // allowed to reach.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    close(master_);
    close(slave_);
    if (!output_path_.empty()) {
        unlink(output_path_.c_str());
    }
}

// Makes at most one read and returns as soon as something arrives. A timeout or error leaves
// screen_ unchanged, so callers loop with their own deadline.
void TerminalSession::collect(std::chrono::milliseconds timeout)
{
    pollfd waiting{master_, POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) {
        return;
    }
    char buffer[4096];
    const ssize_t count = read(master_, buffer, sizeof buffer);
    if (count > 0) {
        screen_.append(buffer, static_cast<std::size_t>(count));
    }
}

void TerminalSession::collect_pending()
{
    // A write to the slave reaches the master's queue through the kernel's buffers, a
    // step that may lag behind; a non-blocking read of an empty queue first waits for
    // that step, so reading until EAGAIN gets everything written so far.
    const int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    char buffer[4096];
    for (;;) {
        const ssize_t count = read(master_, buffer, sizeof buffer);
        if (count > 0) {
            screen_.append(buffer, static_cast<std::size_t>(count));
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    fcntl(master_, F_SETFL, flags);
}

// `done` sees the whole screen since the start, not just new text, and is tried before the
// deadline is checked.
bool TerminalSession::read_until(const std::function<bool(const std::string&)>& done,
                                 std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!done(screen_)) {
        if (Clock::now() >= deadline) {
            return false;
        }
        collect(10ms);
    }
    return true;
}

bool TerminalSession::wait_for_key_mode(std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const termios now = settings();
        // Both flags must be off: with ICANON cleared but ECHO still set, the result is nonzero
        // and the wait goes on.
        if ((now.c_lflag & (ECHO | ICANON)) == 0) {
            // Whatever was written before the terminal changed is on the screen now.
            collect_pending();
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        collect(5ms);
    }
}

bool TerminalSession::wait_until_stopped(std::chrono::milliseconds timeout) const
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        // Without WUNTRACED, waitpid would report only an ended child and a stop would go
        // unnoticed until the timeout.
        const pid_t result = waitpid(pid_, &status, WNOHANG | WUNTRACED);
        if (result == pid_) {
            return WIFSTOPPED(status);
        }
        if ((result < 0 && errno != EINTR) || Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
}

void TerminalSession::change_settings(const termios& settings) const
{
    // TCSANOW applies the change at once, without waiting for output to drain or discarding typed
    // input.
    if (tcsetattr(slave_, TCSANOW, &settings) != 0) {
        fail("tcsetattr");
    }
}

// Bytes written to the master pass through the terminal's input processing as keystrokes do, so
// "\x03" raises SIGINT as long as the terminal has signal keys enabled.
void TerminalSession::type(const std::string& keys) const
{
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        fail("write to terminal");
    }
}

void TerminalSession::send_signal(int signal_number) const { kill(pid_, signal_number); }

std::optional<Ending> TerminalSession::wait_for_end(std::chrono::milliseconds timeout)
{
    auto ending = wait_with_timeout(pid_, timeout);
    // The child has been reaped and its number may be reused, so the destructor must not signal
    // it.
    pid_ = -1;
    // Everything it wrote was written before it ended.
    collect_pending();
    return ending;
}

// Read it after wait_for_end, since a running program may still hold output in its own buffers.
std::string TerminalSession::output_file_text() const { return read_file(output_path_); }

termios TerminalSession::settings() const
{
    termios now{};
    tcgetattr(slave_, &now);
    return now;
}

int TerminalSession::unread_input() const
{
    int count = 0;
    ioctl(slave_, FIONREAD, &count);
    return count;
}

// Compared field by field because the structure may contain padding bytes, which a memcmp over the
// whole of it would include.
bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

PlainRun run_without_terminal(const std::vector<std::string>& command, const Input& input,
                              std::chrono::milliseconds timeout)
{
    // Stays -1 for closed input, which makes the child close descriptor 0.
    int input_fd = -1;
    std::string input_path;
    switch (input.kind) {
    case Input::Kind::file:
        input_path = temporary_path("demo-input");
        write_file(input_path, input.bytes);
        input_fd = open(input_path.c_str(), O_RDONLY);
        break;
    case Input::Kind::pipe: {
        int fds[2] = {-1, -1};
        if (pipe(fds) != 0) {
            fail("pipe");
        }
        // Small enough for the pipe's buffer, so writing cannot block.
        if (write(fds[1], input.bytes.data(), input.bytes.size()) < 0) {
            fail("write to pipe");
        }
        // Closed before the fork, so that the program reaches end of input after the bytes; a
        // writing end left open would keep it waiting.
        close(fds[1]);
        input_fd = fds[0];
        break;
    }
    case Input::Kind::dev_null: input_fd = open("/dev/null", O_RDONLY); break;
    case Input::Kind::closed: break;
    }

    const std::string output_path = temporary_path("demo-output");
    const int output_fd = open(output_path.c_str(), O_WRONLY | O_TRUNC);
    if (output_fd < 0) {
        fail("open output");
    }
    const PreparedExec exec(command, {});
    const pid_t pid = fork();
    if (pid < 0) {
        fail("fork");
    }
    if (pid == 0) {
        setsid();  // no controlling terminal
        if (input_fd >= 0) {
            dup2(input_fd, STDIN_FILENO);
        } else {
            close(STDIN_FILENO);
        }
        // Standard error stays the test's own, so messages there do not end up in run.output.
        dup2(output_fd, STDOUT_FILENO);
        exec.exec_in_child();
    }
    close(output_fd);
    if (input_fd >= 0) {
        close(input_fd);
    }
    PlainRun run;
    // The file is read only after the child is gone, when its output is complete. After a timeout
    // it holds whatever was written before the kill.
    run.ending = wait_with_timeout(pid, timeout);
    run.output = read_file(output_path);
    unlink(output_path.c_str());
    if (!input_path.empty()) {
        unlink(input_path.c_str());
    }
    return run;
}

// Walks the text once with `at`, which both lines share; the first departure from the format gives
// an empty result.
std::optional<TwoLines> parse_two_lines(const std::string& text, const std::string& newline)
{
    TwoLines lines;
    std::size_t at = 0;
    // One number: one or two decimal digits, no sign, no leading zero, then a tab.
    const auto number = [&](std::vector<std::int32_t>& into) {
        std::size_t digits = 0;
        std::int32_t value = 0;
        // Reading up to three digits lets "100" be recognised as too long, while keeping value
        // below 1000 however many digits follow.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
            value = value * 10 + (text[at] - '0');
            ++digits;
            ++at;
        }
        // "07" has two digits and starts with 0, so it is refused; a plain "0" has one digit and
        // passes.
        const bool leading_zero = digits == 2 && text[at - 2] == '0';
        if (digits == 0 || digits > 2 || leading_zero || at >= text.size() || text[at] != '\t') {
            return false;
        }
        ++at;
        into.push_back(value);
        return true;
    };
    for (int i = 0; i < 10; ++i) {
        if (!number(lines.drawn)) {
            return std::nullopt;
        }
    }
    if (text.compare(at, newline.size(), newline) != 0) {
        return std::nullopt;
    }
    at += newline.size();
    for (int i = 0; i < 10; ++i) {
        if (!number(lines.sorted)) {
            return std::nullopt;
        }
    }
    // Anything after the last tab is refused, even a single final newline.
    if (at != text.size()) {
        return std::nullopt;
    }
    return lines;
}

}  // namespace demo_test
