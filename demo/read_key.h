#ifndef DEMO_READ_KEY_H
#define DEMO_READ_KEY_H

// The console's single-key read: the one piece of the program that differs by platform.

// Makes a write to standard output that cannot be delivered (a pipe whose reader has
// gone) fail as an error of the stream instead of ending the process. Call it before the
// first write.
void ignore_broken_pipes();

// Flushes standard output, so everything written is on the screen, then waits for one
// key press, read without echo and without waiting for Enter, and returns its value.
//
// On Windows this is the console's _getch. Elsewhere, with a terminal on standard input,
// it is the first byte of the key (0 to 255; Enter gives 13) and the rest of a key that
// sends several bytes is discarded. The terminal is put back as it was found when the
// read returns and when the wait is ended by SIGINT, SIGQUIT, SIGTERM or SIGHUP, or
// stopped by SIGTSTP (read_key_posix.cpp has the details); not after SIGKILL or a crash.
// With standard input not a terminal it is the next byte of that input, or EOF (-1) when
// the input has ended or cannot be read.
int read_key();

#endif
