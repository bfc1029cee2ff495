#pragma once

#include <string_view>

struct termios;  // <termios.h>

namespace zul {

// The signals that end a run from outside, on POSIX: every one whose default action ends the
// program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
// SIGXCPU, SIGPOLL, SIGPWR, SIGSTKFLT where the system has them, SIGRTMIN to SIGRTMAX), apart
// from those that the program's own faults raise and those the caller set to be ignored.
// Whenever one ends the program, the terminal is given back first (its modes during the key
// wait, its screen while the run holds it) and the signal is raised again with its default
// action, so that the parent sees the program killed by it. From just before a file is opened
// for writing to its close, one that arrives is held: it takes effect once the last such file
// is closed, so that a stopped run never leaves a file made or cut and not yet written.
namespace held_signals {

// Puts the handler in place for the ending signals still at their default action.
void Install();
// A file about to be opened for writing, or open: the signals are held until its Release.
// Holds nest, so that the opening and the open file each hold and release their own.
void Hold();
// That file is closed; the last release lets a held signal end the program.
void Release();

// Bytes that give the terminal back, written to standard output as a signal ends the
// program; empty for none. Longer than the room kept for them, none are written.
void SetRestoreBytes(std::string_view bytes);
// The terminal's modes to put back as a signal ends the program, during the key wait; null
// once they are back.
void SetRestoreModes(const termios* modes);

}  // namespace held_signals
}  // namespace zul
