#pragma once

#include "platform/platform.h"

namespace zul {

// One run at a time in a folder, on POSIX: an advisory lock on the working folder itself
// (flock on a descriptor of it), which every run of either program takes, so that no file is
// made for it. Held from its taking until it is released, at the latest to the end of the
// process.
class RunLock {
 public:
  RunLock() = default;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock();

  // Takes the working folder's lock without waiting.
  RunLockOutcome Take();
  void Release();
  // Whether a run holds the working folder's lock, asked by taking it shared without waiting
  // and letting it go at once; false where no lock can be had.
  static bool HeldByARun();

 private:
  int folder_ = -1;
};

}  // namespace zul
