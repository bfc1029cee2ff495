#include "platform/helper_thread.h"

#include <pthread.h>
#include <signal.h>

#include <new>
#include <utility>

namespace zul {

struct HelperThread::Running {
  pthread_t thread{};
  std::function<void()> work;
};

namespace {

// Room enough for a scan's frames, and little of the address space: the system's default
// (8 MiB, as the stack's limit sets it) is kept from a run with a tight limit on it.
constexpr std::size_t kStackSize = 256 * 1024;

extern "C" void* RunWork(void* running) {
  static_cast<std::function<void()>*>(running)->operator()();
  return nullptr;
}

}  // namespace

HelperThread::HelperThread() = default;

HelperThread::~HelperThread() { Join(); }

bool HelperThread::Start(std::function<void()> work) {
  Join();
  try {
    running_ = std::make_unique<Running>();
  } catch (const std::bad_alloc&) {
    return false;
  }
  running_->work = std::move(work);
  // The thread takes its signal mask from the one that makes it: every signal is held while
  // it is made, but for those a fault raises, which cannot wait.
  sigset_t held;
  sigfillset(&held);
  for (const int fault : {SIGBUS, SIGSEGV, SIGFPE, SIGILL, SIGTRAP}) sigdelset(&held, fault);
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &held, &before);
  pthread_attr_t attributes;
  bool started = pthread_attr_init(&attributes) == 0;
  if (started) {
    (void)pthread_attr_setstacksize(&attributes, kStackSize);
    started = pthread_create(&running_->thread, &attributes, RunWork, &running_->work) == 0;
    pthread_attr_destroy(&attributes);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!started) running_.reset();
  return started;
}

void HelperThread::Join() {
  if (!running_) return;
  pthread_join(running_->thread, nullptr);
  running_.reset();
}

}  // namespace zul
