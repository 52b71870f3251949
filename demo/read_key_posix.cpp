// The single-key read on POSIX systems.
//
// With a terminal on standard input, the terminal is in "key mode" while the read waits:
// no echo, no line editing, one byte per read, and Enter delivered as carriage return
// (13), as the Windows console does. Signal keys stay live, so Ctrl-C and Ctrl-\ still
// end the program. These ways out of the wait put the terminal back as it was found:
// - a key: the normal path restores it before returning;
// - SIGINT, SIGQUIT, SIGTERM, SIGHUP: the handler restores it, then ends the process by
//   the same signal with its default action, so the shell sees the usual status;
// - SIGTSTP (Ctrl-Z): the handler restores it and stops the process; when the process
//   is continued, key mode comes back and the wait goes on. After a stop by SIGSTOP,
//   which cannot be caught, key mode is set again on SIGCONT as well.
// Nothing can restore it after SIGKILL, or after another signal whose default action
// ends the process (SIGALRM, SIGUSR1, a crash): `stty sane` does then. The handlers exist
// only while the terminal is in key mode; the previous ones are put back with the
// terminal's settings.
//
// When the terminal refuses key mode (tcsetattr fails, or takes only part of it), the
// terminal is put back at once and the read takes the next byte in the terminal's own
// mode: in the usual one that is the first byte of a line, echoed, after Enter.

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <iterator>

#include "read_key.h"

namespace {

// Standard input: the terminal whose key is read, or a file or pipe whose next byte is.
constexpr int INPUT = STDIN_FILENO;

// After the first byte of a key, how long to wait for the rest of it, in tenths of a
// second, and how many further reads to spend on it at the most.
constexpr cc_t REST_OF_KEY_WAIT = 1;
constexpr int REST_OF_KEY_READS = 16;

constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT};
constexpr std::size_t HANDLED_COUNT = std::size(HANDLED_SIGNALS);

// The terminal's settings as found, key mode, and key mode with reads that time out.
// Written only before the handlers are installed; the handlers reach them only through
// the atomic pointers below, which are stored after the settings are complete.
termios found_settings;
termios key_settings;
termios drain_settings;
struct sigaction previous_actions[HANDLED_COUNT];

// Shared with the signal handlers: what to put back on the way out, and what the terminal
// is in while the read waits. Lock-free atomics, as a handler may use them.
using SettingsPointer = std::atomic<const termios*>;
static_assert(SettingsPointer::is_always_lock_free);
SettingsPointer settings_to_restore{nullptr};
SettingsPointer active_settings{nullptr};

// Sets the terminal, retrying when a signal interrupts; async-signal-safe. tcsetattr
// succeeds when any part of the change was made, so a success is checked against what
// the terminal then holds, in the fields that key mode changes.
bool set_terminal(const termios& settings)
{
    int result = 0;
    do {
        result = tcsetattr(INPUT, TCSANOW, &settings);
    } while (result != 0 && errno == EINTR);
    termios now{};
    if (result != 0 || tcgetattr(INPUT, &now) != 0) {
        return false;
    }
    constexpr tcflag_t KEY_MODE_LFLAGS = ECHO | ICANON | IEXTEN;
    constexpr tcflag_t KEY_MODE_IFLAGS = ICRNL | INLCR | IGNCR | IXON | ISTRIP;
    return (now.c_lflag & KEY_MODE_LFLAGS) == (settings.c_lflag & KEY_MODE_LFLAGS) &&
           (now.c_iflag & KEY_MODE_IFLAGS) == (settings.c_iflag & KEY_MODE_IFLAGS) &&
           now.c_cc[VMIN] == settings.c_cc[VMIN] && now.c_cc[VTIME] == settings.c_cc[VTIME];
}

// In a handler: puts back the terminal as it was found, if it was changed.
void restore_from_handler()
{
    const termios* const settings = settings_to_restore.load();
    if (settings != nullptr) {
        static_cast<void>(set_terminal(*settings));
    }
}

void set_signal_action(int signal_number, void (*handler)(int))
{
    struct sigaction action = {};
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
    restore_from_handler();
    set_signal_action(signal_number, SIG_DFL);
    // A signal raised in its own handler stays pending until the handler returns, unless
    // it is unblocked first; unblocked, it ends the process right here.
    unblock_signal(signal_number);
    static_cast<void>(raise(signal_number));
}

void stop_by_signal(int signal_number)
{
    const int saved_errno = errno;
    restore_from_handler();
    set_signal_action(signal_number, SIG_DFL);
    unblock_signal(signal_number);
    static_cast<void>(raise(signal_number));  // stops here until continued
    set_signal_action(signal_number, stop_by_signal);
    // Continued. SIGCONT's handler sets key mode too, unless the caller ignores SIGCONT.
    const termios* const settings = active_settings.load();
    if (settings != nullptr) {
        static_cast<void>(set_terminal(*settings));
    }
    errno = saved_errno;
}

// A process may also be stopped by a signal it cannot catch, and its shell may reset the
// terminal meanwhile; key mode is set again on every continue. Should the terminal refuse
// it now, the read goes on in whatever mode the terminal is in.
void resume_key_mode(int /*signal_number*/)
{
    const int saved_errno = errno;
    const termios* const settings = active_settings.load();
    if (settings != nullptr) {
        static_cast<void>(set_terminal(*settings));
    }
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

void install_handlers()
{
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
}

void restore_handlers()
{
    for (std::size_t i = 0; i < HANDLED_COUNT; ++i) {
        sigaction(HANDLED_SIGNALS[i], &previous_actions[i], nullptr);
    }
}

// Puts the terminal in key mode, with the handlers that put it back. Returns false, with
// the terminal and the handlers as they were, when the terminal does not take key mode.
bool enter_key_mode()
{
    key_settings = found_settings;
    key_settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    // Carriage return stays 13, and Ctrl-S and Ctrl-Q are keys, not flow control.
    key_settings.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    key_settings.c_cc[VMIN] = 1;
    key_settings.c_cc[VTIME] = 0;
    drain_settings = key_settings;
    drain_settings.c_cc[VMIN] = 0;
    drain_settings.c_cc[VTIME] = REST_OF_KEY_WAIT;

    sigset_t previous_mask;
    block_handled_signals(&previous_mask);
    settings_to_restore.store(&found_settings);
    active_settings.store(&key_settings);
    install_handlers();
    const bool entered = set_terminal(key_settings);
    if (!entered) {
        // Part of the change may have been made: undo all of it.
        static_cast<void>(set_terminal(found_settings));
        restore_handlers();
        active_settings.store(nullptr);
        settings_to_restore.store(nullptr);
    }
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
    return entered;
}

void leave_key_mode()
{
    sigset_t previous_mask;
    block_handled_signals(&previous_mask);
    static_cast<void>(set_terminal(found_settings));
    restore_handlers();
    active_settings.store(nullptr);
    settings_to_restore.store(nullptr);
    // A signal that came in meanwhile is delivered now, to the caller's own disposition.
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
}

// Switches between the two key modes. Returns whether the terminal took the new one.
bool switch_settings(const termios* settings)
{
    sigset_t previous_mask;
    block_handled_signals(&previous_mask);
    active_settings.store(settings);
    const bool switched = set_terminal(*settings);
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
    return switched;
}

// Reads up to `size` bytes, retrying reads that a signal interrupted. Returns what
// read(2) returned otherwise.
ssize_t read_retrying(unsigned char* buffer, std::size_t size)
{
    ssize_t result = 0;
    do {
        result = read(INPUT, buffer, size);
    } while (result < 0 && errno == EINTR);
    return result;
}

int read_byte()
{
    unsigned char byte = 0;
    return read_retrying(&byte, 1) == 1 ? byte : EOF;
}

// Escape sequences (arrows, function keys, Alt+key) and UTF-8 letters send more bytes
// right behind the first; swallow them so that none reaches the shell afterwards. Only
// with reads that time out: should the terminal refuse those, the rest is left alone
// rather than waiting for bytes that may never come.
void discard_rest_of_key()
{
    if (!switch_settings(&drain_settings)) {
        return;
    }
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
    if (isatty(INPUT) == 0 || tcgetattr(INPUT, &found_settings) != 0) {
        return read_byte();
    }
    if (!enter_key_mode()) {
        return read_byte();  // in the terminal's own mode, see the top of this file
    }
    const int key = read_byte();
    if (starts_longer_key(key)) {
        discard_rest_of_key();
    }
    leave_key_mode();
    return key;
}
