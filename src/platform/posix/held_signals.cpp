#include "platform/posix/held_signals.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstring>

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

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

[[noreturn]] void GiveBackAndDie(int signal_number) {
  if (restore.modes_saved.load()) (void)tcsetattr(STDIN_FILENO, TCSANOW, &restore.modes);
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
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  // A call the signal broke into goes on as if it had not come, as the file is still to be
  // finished.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kEndingSignals) sigaddset(&action.sa_mask, signal_number);
  for (const int signal_number : kEndingSignals) (void)sigaction(signal_number, &action, nullptr);
}

void Hold() { holders.fetch_add(1); }

void Release() {
  if (holders.fetch_sub(1) != 1) return;
  // A signal from here on ends the program in its handler; one that came before is ended here.
  if (const int signal_number = held.exchange(0); signal_number != 0) {
    sigset_t endings{};
    sigemptyset(&endings);
    for (const int ending : kEndingSignals) sigaddset(&endings, ending);
    (void)sigprocmask(SIG_BLOCK, &endings, nullptr);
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
