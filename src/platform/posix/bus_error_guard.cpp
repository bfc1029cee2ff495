#include "platform/posix/bus_error_guard.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>

namespace zul::bus_error_guard {
namespace {

// The windows that views hand out, for the bus-error handler. A file that shrinks while a
// window of it is mapped takes the pages past its new end away, and reading one raises
// SIGBUS: the handler puts a page of zeros in its place, marks the window lost and lets the
// read go on, and the view reports the loss. Lock-free atomics, as the handler reads them.
struct GuardedWindow {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> lost{false};
  bool taken = false;  // by an open handle; only the program itself looks
};
constexpr int kGuardedWindows = 8;
GuardedWindow guarded_windows[kGuardedWindows];
std::uintptr_t guarded_page_size = 0;
struct sigaction bus_error_before {};

extern "C" void OnBusError(int, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (GuardedWindow& window : guarded_windows) {
    if (address < window.begin.load() || address >= window.end.load()) continue;
    void* const page = reinterpret_cast<void*>(address & ~(guarded_page_size - 1));
    if (mmap(page, guarded_page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      window.lost.store(true);
      return;
    }
    break;
  }
  // Not a window's page: the fault is the program's own, and ends it as it would have.
  sigaction(SIGBUS, &bus_error_before, nullptr);
}

}  // namespace

// A slot to guard a handle's windows in, with the handler in place; -1 when none is free.
int Take() {
  static const bool installed = [] {
    guarded_page_size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, &bus_error_before) == 0;
  }();
  if (!installed) return -1;
  for (int slot = 0; slot < kGuardedWindows; ++slot) {
    if (!guarded_windows[slot].taken) {
      guarded_windows[slot].taken = true;
      return slot;
    }
  }
  return -1;
}

void Guard(int slot, const std::byte* base, std::size_t length) {
  GuardedWindow& window = guarded_windows[slot];
  window.lost.store(false);
  window.begin.store(reinterpret_cast<std::uintptr_t>(base));
  window.end.store(reinterpret_cast<std::uintptr_t>(base) + length);
}

bool Lost(int slot) { return guarded_windows[slot].lost.load(); }

// Whether a page of the window was lost while it was guarded.
bool Unguard(int slot) {
  GuardedWindow& window = guarded_windows[slot];
  window.begin.store(0);
  window.end.store(0);
  return window.lost.exchange(false);
}

void Free(int slot) { guarded_windows[slot].taken = false; }

}  // namespace zul::bus_error_guard
