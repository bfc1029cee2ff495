#include "platform/helper_thread.h"

#include <system_error>
#include <thread>
#include <utility>

namespace zul {

// Windows sends a console's break to a thread of its own, so no signal reaches the helper.
struct HelperThread::Running {
  std::thread thread;
};

HelperThread::HelperThread() = default;

HelperThread::~HelperThread() { Join(); }

bool HelperThread::Start(std::function<void()> work) {
  Join();
  try {
    auto running = std::make_unique<Running>();
    running->thread = std::thread(std::move(work));
    running_ = std::move(running);
    return true;
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void HelperThread::Join() {
  if (!running_) return;
  running_->thread.join();
  running_.reset();
}

}  // namespace zul
