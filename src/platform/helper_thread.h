#pragma once

#include <functional>
#include <memory>

namespace zul {

// A thread that does a piece of a run's work beside the run's own thread, and never outlives
// its owner. The signals that end a run from outside go to the run's own thread alone: the
// helper holds every signal but those a fault of its own raises (a page of a shrunken file,
// say), which reach it as they would any thread.
class HelperThread {
 public:
  HelperThread();
  HelperThread(const HelperThread&) = delete;
  HelperThread& operator=(const HelperThread&) = delete;
  // Waits for the work, if it was started.
  ~HelperThread();

  // Starts `work` on the thread; false, and nothing started, where no thread can be had (no
  // room for its stack, a limit on threads). `work` must not throw.
  [[nodiscard]] bool Start(std::function<void()> work);
  // Waits until the work has ended; nothing where none was started.
  void Join();

 private:
  struct Running;
  std::unique_ptr<Running> running_;
};

}  // namespace zul
