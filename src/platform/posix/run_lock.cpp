#include "platform/posix/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace zul {
namespace {

// flock, through signals that break into it.
int Lock(int descriptor, int how) {
  int done = 0;
  do {
    done = flock(descriptor, how | LOCK_NB);
  } while (done != 0 && errno == EINTR);
  return done;
}

}  // namespace

RunLock::~RunLock() { Release(); }

int RunLock::OpenWorkingFolder() { return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

void RunLock::Release() {
  for (const Taken& held : held_) {
    // Let go first where another descriptor of the same opening (a folder held for its
    // names) would keep the lock past the close.
    if (held.shared) (void)flock(held.descriptor, LOCK_UN);
    close(held.descriptor);
  }
  held_.clear();
}

RunLockOutcome RunLock::Take(int descriptor, bool shared) {
  if (descriptor < 0) return RunLockOutcome::kNotThere;
  if (Lock(descriptor, LOCK_EX) != 0) {
    const bool held = errno == EWOULDBLOCK;
    close(descriptor);
    return held ? RunLockOutcome::kHeldByAnother : RunLockOutcome::kUnavailable;
  }
  try {
    held_.push_back({descriptor, shared});
  } catch (const std::bad_alloc&) {
    close(descriptor);  // the lock goes with it: the run goes on without one
    return RunLockOutcome::kUnavailable;
  }
  return RunLockOutcome::kTaken;
}

RunLockOutcome RunLock::TakeWorking(int configuration) {
  const RunLockOutcome file = Take(configuration);
  if (file == RunLockOutcome::kHeldByAnother) return file;
  const RunLockOutcome folder = Take(OpenWorkingFolder());
  if (folder == RunLockOutcome::kHeldByAnother) {
    Release();
    return folder;
  }
  if (file == RunLockOutcome::kTaken || folder == RunLockOutcome::kTaken) {
    return RunLockOutcome::kTaken;
  }
  // No ZUL.CFG and a folder that may not be read: the run stops at reading the file, having
  // written nothing.
  if (file == RunLockOutcome::kNotThere && folder == RunLockOutcome::kNotThere) {
    return RunLockOutcome::kNotThere;
  }
  return RunLockOutcome::kUnavailable;
}

RunLockOutcome RunLock::TakeFolder(int folder, bool shared) {
  const RunLockOutcome outcome = Take(folder, shared);
  return outcome == RunLockOutcome::kNotThere ? RunLockOutcome::kUnavailable : outcome;
}

bool RunLock::Held(int descriptor) {
  if (descriptor < 0) return false;
  const bool held = Lock(descriptor, LOCK_SH) != 0 && errno == EWOULDBLOCK;
  (void)flock(descriptor, LOCK_UN);
  return held;
}

}  // namespace zul
