// The single-key read on POSIX terminals.
//
// While it waits, the terminal on standard input is in "key mode": no echo, no line
// editing, one byte per read, and Enter delivered as carriage return (13), as the
// Windows console does. Signal keys stay live, so Ctrl-C and Ctrl-\ still end the
// program. Every way out of the wait puts the terminal back as it was found:
// - a key: the normal path restores it before returning;
// - SIGINT, SIGQUIT, SIGTERM, SIGHUP: the handler restores it, then ends the process by
//   the same signal with its default action, so the shell sees the usual status;
// - SIGTSTP (Ctrl-Z): the handler restores it and stops the process; when the process
//   is continued, key mode comes back and the wait goes on.
// The handlers exist only while the terminal is in key mode; the previous ones are put
// back with the terminal's settings.

#include "read_key.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <iterator>

namespace {

constexpr int TERMINAL = STDIN_FILENO;

// After the first byte of a key, how long to wait for the rest of it, in tenths of a
// second, and how many further reads to spend on it at the most.
constexpr cc_t REST_OF_KEY_WAIT = 1;
constexpr int REST_OF_KEY_READS = 16;

constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT};
constexpr std::size_t HANDLED_COUNT = std::size(HANDLED_SIGNALS);

// Shared with the signal handlers. Each is written only while the handled signals are
// blocked or not yet handled, so a handler never sees one half-written.
termios saved_settings;                   // the terminal as it was found
termios key_settings;                     // key mode
termios drain_settings;                   // key mode, reads that time out
const termios* volatile active_settings;  // what the terminal is in while we wait
struct sigaction previous_actions[HANDLED_COUNT];

void set_signal_action(int signal_number, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Hold every handled signal off while one handler runs: they all touch the terminal.
    for (const int other : HANDLED_SIGNALS) {
        sigaddset(&action.sa_mask, other);
    }
    sigaction(signal_number, &action, nullptr);
}

void unblock_signal(int signal_number)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal_number);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void end_by_signal(int signal_number)
{
    tcsetattr(TERMINAL, TCSANOW, &saved_settings);
    set_signal_action(signal_number, SIG_DFL);
    // A signal raised in its own handler stays pending until the handler returns, unless
    // it is unblocked first; unblocked, it ends the process right here.
    unblock_signal(signal_number);
    static_cast<void>(raise(signal_number));
}

void stop_by_signal(int signal_number)
{
    const int saved_errno = errno;
    tcsetattr(TERMINAL, TCSANOW, &saved_settings);
    set_signal_action(signal_number, SIG_DFL);
    unblock_signal(signal_number);
    static_cast<void>(raise(signal_number));  // stops here until continued
    set_signal_action(signal_number, stop_by_signal);
    tcsetattr(TERMINAL, TCSANOW, active_settings);
    errno = saved_errno;
}

// A process may also be stopped by a signal it cannot catch, and its shell may reset the
// terminal meanwhile; key mode is set again on every continue.
void resume_key_mode(int /*signal_number*/)
{
    const int saved_errno = errno;
    tcsetattr(TERMINAL, TCSANOW, active_settings);
    errno = saved_errno;
}

void block_handled_signals(sigset_t* previous_mask)
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : HANDLED_SIGNALS) {
        sigaddset(&set, signal_number);
    }
    sigprocmask(SIG_BLOCK, &set, previous_mask);
}

void enter_key_mode()
{
    key_settings = saved_settings;
    key_settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    // Carriage return stays 13, and Ctrl-S and Ctrl-Q are keys, not flow control.
    key_settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    key_settings.c_cc[VMIN] = 1;
    key_settings.c_cc[VTIME] = 0;
    drain_settings = key_settings;
    drain_settings.c_cc[VMIN] = 0;
    drain_settings.c_cc[VTIME] = REST_OF_KEY_WAIT;
    active_settings = &key_settings;

    sigset_t previous_mask;
    block_handled_signals(&previous_mask);
    for (std::size_t i = 0; i < HANDLED_COUNT; ++i) {
        const int signal_number = HANDLED_SIGNALS[i];
        sigaction(signal_number, nullptr, &previous_actions[i]);
        // A signal the caller chose to ignore (nohup, a shell's trap) stays ignored.
        if (previous_actions[i].sa_handler == SIG_IGN) {
            continue;
        }
        if (signal_number == SIGTSTP) {
            set_signal_action(signal_number, stop_by_signal);
        } else if (signal_number == SIGCONT) {
            set_signal_action(signal_number, resume_key_mode);
        } else {
            set_signal_action(signal_number, end_by_signal);
        }
    }
    tcsetattr(TERMINAL, TCSANOW, &key_settings);
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

void leave_key_mode()
{
    sigset_t previous_mask;
    block_handled_signals(&previous_mask);
    tcsetattr(TERMINAL, TCSANOW, &saved_settings);
    for (std::size_t i = 0; i < HANDLED_COUNT; ++i) {
        sigaction(HANDLED_SIGNALS[i], &previous_actions[i], nullptr);
    }
    // A signal that came in meanwhile is delivered now, to the caller's own disposition.
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

void switch_settings(const termios* settings)
{
    sigset_t previous_mask;
    block_handled_signals(&previous_mask);
    active_settings = settings;
    tcsetattr(TERMINAL, TCSANOW, settings);
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

// Reads up to `size` bytes, retrying reads that a signal interrupted. Returns what
// read(2) returned otherwise.
ssize_t read_retrying(unsigned char* buffer, std::size_t size)
{
    ssize_t result = 0;
    do {
        result = read(TERMINAL, buffer, size);
    } while (result < 0 && errno == EINTR);
    return result;
}

int read_byte()
{
    unsigned char byte = 0;
    return read_retrying(&byte, 1) == 1 ? byte : EOF;
}

// Escape sequences (arrows, function keys, Alt+key) and UTF-8 letters send more bytes
// right behind the first; swallow them so that none reaches the shell afterwards.
void discard_rest_of_key()
{
    switch_settings(&drain_settings);
    unsigned char rest[64];
    for (int reads = 0; reads < REST_OF_KEY_READS; ++reads) {
        if (read_retrying(rest, sizeof rest) <= 0) {
            break;  // nothing more within the wait
        }
    }
}

bool starts_longer_key(int byte)
{
    constexpr int ESCAPE = 27;
    constexpr int FIRST_NON_ASCII = 0x80;
    return byte == ESCAPE || byte >= FIRST_NON_ASCII;
}

}  // namespace

void ignore_broken_pipes() { static_cast<void>(std::signal(SIGPIPE, SIG_IGN)); }

int read_key()
{
    std::cout.flush();
    if (isatty(TERMINAL) == 0 || tcgetattr(TERMINAL, &saved_settings) != 0) {
        return read_byte();
    }
    enter_key_mode();
    const int key = read_byte();
    if (starts_longer_key(key)) {
        discard_rest_of_key();
    }
    leave_key_mode();
    return key;
}
