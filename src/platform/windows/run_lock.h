#pragma once

#include "platform/platform.h"

namespace zul {

// One run at a time in a folder, on Windows: a folder cannot be locked there, and a lock on
// bytes the run reads would refuse its own reads, so the lock is on one byte of ZUL.CFG far
// past its end (LockFileEx), which every run of either program takes. Held from its taking
// until it is released, at the latest to the end of the process.
class RunLock {
 public:
  RunLock() = default;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock();

  // Takes the lock in the working folder without waiting; kNotThere where ZUL.CFG cannot
  // be opened (the run then meets that itself), kUnavailable where the file system has no
  // locks.
  RunLockOutcome Take();
  void Release();
  // Whether a run holds the lock, asked by taking it shared without waiting and letting it
  // go at once; false where no lock can be had.
  static bool HeldByARun();

 private:
  void* file_ = nullptr;  // ZUL.CFG, open for the lock's sake only
};

}  // namespace zul
