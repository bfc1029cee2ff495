#include "platform/posix/held_signals.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstring>

#include "platform/posix/kept_output.h"

namespace zul::held_signals {
namespace {

// What the handler reads: lock-free atomics and plain memory written before it is marked.
struct Restore {
  char bytes[256];
  std::atomic<std::size_t> length{0};
  termios modes;
  std::atomic<bool> modes_saved{false};
};
Restore restore;

// How many files open for writing hold the signals, and the first signal held.
std::atomic<int> holders{0};
std::atomic<int> held{0};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// The signals sent from outside whose default action ends the program. Left out: those its
// own faults raise (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT, SIGSYS), where going on
// would run on broken state, those whose default is to be ignored or to stop, SIGKILL, which
// cannot be caught, and SIGPIPE and SIGXFSZ, which the platform ignores so that a write
// reports them. SIGRTMIN to SIGRTMAX are added when the handler is put in place: their
// numbers are known only at run time.
constexpr int kNamedEndingSignals[] = {
    SIGINT,    SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
// Where there is SIGPOLL, SIGIO is its other name and ends the program; elsewhere SIGIO is
// ignored unless asked for.
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The ending signals, taken or not: each is blocked while the handler runs, and all are
// blocked once one is let through to end the program. Written before any is installed.
sigset_t held_set;

[[noreturn]] void GiveBackAndDie(int signal_number) {
  if (restore.modes_saved.load()) (void)tcsetattr(STDIN_FILENO, TCSANOW, &restore.modes);
  kept_output::WriteOutAtSignal();  // every line the run has shown, as it would have seen them
  if (const std::size_t length = restore.length.load(); length > 0) {
    (void)!write(STDOUT_FILENO, restore.bytes, length);
  }
  std::signal(signal_number, SIG_DFL);
  sigset_t only{};
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  // Inside the handler the signal is blocked: let the default action through at once.
  (void)sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signal_number);
  _exit(128 + signal_number);  // not reached: the default action of each ends the program
}

extern "C" void OnEndingSignal(int signal_number) {
  if (holders.load() > 0) {
    int none = 0;
    (void)held.compare_exchange_strong(none, signal_number);
    return;
  }
  GiveBackAndDie(signal_number);
}

}  // namespace

void Install() {
  // Which to take: every ending signal still at its default action. One the caller set to be
  // ignored stays ignored, as a run under nohup expects of SIGHUP; one that something in the
  // process already handles (a profiler's SIGPROF) stays with it. Once taken, a signal's
  // handler is this one, so that installing again takes the same set. One call a signal: the
  // handler goes in, and what it replaced is put back where it must stay. Meanwhile they are
  // blocked, so that none meets the handler it is not to have; one that came for a signal
  // put back to be ignored is dropped as it is put back.
  sigset_t candidates{};
  sigemptyset(&candidates);
  for (const int signal_number : kNamedEndingSignals) sigaddset(&candidates, signal_number);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
    sigaddset(&candidates, signal_number);
  }
#endif
  sigset_t before{};
  (void)sigprocmask(SIG_BLOCK, &candidates, &before);
  held_set = candidates;
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  // A call the signal broke into goes on as if it had not come, as the file is still to be
  // finished.
  action.sa_flags = SA_RESTART;
  action.sa_mask = candidates;
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (sigismember(&candidates, signal_number) != 1) continue;
    struct sigaction was {};
    if (sigaction(signal_number, &action, &was) != 0) continue;
    const bool plain = (was.sa_flags & SA_SIGINFO) == 0;
    if (!plain || (was.sa_handler != SIG_DFL && was.sa_handler != OnEndingSignal)) {
      (void)sigaction(signal_number, &was, nullptr);
    }
  }
  (void)sigprocmask(SIG_SETMASK, &before, nullptr);
}

void Hold() { holders.fetch_add(1); }

void Release() {
  if (holders.fetch_sub(1) != 1) return;
  // A signal from here on ends the program in its handler; one that came before is ended here.
  if (const int signal_number = held.exchange(0); signal_number != 0) {
    (void)sigprocmask(SIG_BLOCK, &held_set, nullptr);
    GiveBackAndDie(signal_number);
  }
}

void SetRestoreBytes(std::string_view bytes) {
  restore.length.store(0);
  // Half a control sequence would leave the terminal worse off than none.
  if (bytes.empty() || bytes.size() > sizeof restore.bytes) return;
  std::memcpy(restore.bytes, bytes.data(), bytes.size());
  restore.length.store(bytes.size());
}

void SetRestoreModes(const termios* modes) {
  restore.modes_saved.store(false);
  if (modes == nullptr) return;
  restore.modes = *modes;
  restore.modes_saved.store(true);
}

}  // namespace zul::held_signals
