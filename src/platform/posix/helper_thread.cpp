#include "platform/helper_thread.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace zul {

namespace {

// Room enough for a scan's frames, and little of the address space; a thread sanitizer's
// own frames ask for more.
#if defined(__SANITIZE_THREAD__)
constexpr std::size_t kStackSize = 4 * 1024 * 1024;
#else
constexpr std::size_t kStackSize = 256 * 1024;
#endif

extern "C" void* RunWork(void* running) {
  static_cast<std::function<void()>*>(running)->operator()();
  return nullptr;
}

}  // namespace

// The thread's stack is the helper's own mapping, with a guard page below it, and goes when
// the thread is joined: a run held to an address-space limit gets all of it back for what
// it reads next, which a stack kept for another thread would not give.
struct HelperThread::Running {
  pthread_t thread{};
  std::function<void()> work;
  void* mapping = MAP_FAILED;
  std::size_t mapped = 0;

  ~Running() {
    if (mapping != MAP_FAILED) munmap(mapping, mapped);
  }
};

HelperThread::HelperThread() = default;

HelperThread::~HelperThread() { Join(); }

bool HelperThread::Start(std::function<void()> work) {
  Join();
#ifdef __GLIBC__
  // Every thread takes its memory from the one heap: a heap of its own would hold 64 MiB of
  // the address space for the rest of the run, which a limit on it may not allow.
  static const bool one_heap = mallopt(M_ARENA_MAX, 1) == 1;
  (void)one_heap;
#endif
  try {
    running_ = std::make_unique<Running>();
    running_->work = std::move(work);
  } catch (const std::bad_alloc&) {
    running_.reset();
    return false;
  }
  Running& running = *running_;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  running.mapped = kStackSize + page;
  running.mapping = mmap(nullptr, running.mapped, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (running.mapping == MAP_FAILED || mprotect(running.mapping, page, PROT_NONE) != 0) {
    running_.reset();
    return false;
  }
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
    started = pthread_attr_setstack(&attributes, static_cast<char*>(running.mapping) + page,
                                    kStackSize) == 0 &&
              pthread_create(&running.thread, &attributes, RunWork, &running.work) == 0;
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
