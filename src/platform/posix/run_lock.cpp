#include "platform/posix/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace zul {
namespace {

int OpenWorkingFolder() { return open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// flock, through signals that break into it.
int Lock(int folder, int how) {
  int done = 0;
  do {
    done = flock(folder, how | LOCK_NB);
  } while (done != 0 && errno == EINTR);
  return done;
}

}  // namespace

RunLock::~RunLock() { Release(); }

void RunLock::Release() {
  if (folder_ < 0) return;
  close(folder_);  // the lock goes with the descriptor
  folder_ = -1;
}

RunLockOutcome RunLock::Take() {
  if (folder_ >= 0) return RunLockOutcome::kTaken;
  const int folder = OpenWorkingFolder();
  if (folder < 0) return RunLockOutcome::kUnavailable;
  if (Lock(folder, LOCK_EX) != 0) {
    const bool held = errno == EWOULDBLOCK;
    close(folder);
    return held ? RunLockOutcome::kHeldByAnother : RunLockOutcome::kUnavailable;
  }
  folder_ = folder;
  return RunLockOutcome::kTaken;
}

bool RunLock::HeldByARun() {
  const int folder = OpenWorkingFolder();
  if (folder < 0) return false;
  const bool held = Lock(folder, LOCK_SH) != 0 && errno == EWOULDBLOCK;
  close(folder);  // lets the shared lock go with the descriptor
  return held;
}

}  // namespace zul
