#pragma once

#include <string>

#include "platform/platform.h"

namespace zul {

// One run at a time in a folder, on Windows: a folder cannot be locked there, and a lock on
// bytes the run reads would refuse its own reads, so the lock is on one byte of ZUL.CFG far
// past its end (LockFileEx), which every run of either program takes. The headers' folder,
// wherever it is, is locked the same way on the first listing, which every run that would
// write the same headers reads. Held from their taking until they are released, at the
// latest to the end of the process.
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
  // Takes the lock of the headers' folder on the run's first listing, as the system names it.
  RunLockOutcome TakeListing(const std::wstring& name);
  void Release();
  // Whether a run holds the lock, asked by taking it shared without waiting and letting it
  // go at once; false where no lock can be had.
  static bool HeldByARun();
  static bool HeldOnListing(const std::wstring& name);

 private:
  void* file_ = nullptr;     // ZUL.CFG, open for the lock's sake only
  void* listing_ = nullptr;  // the first listing, likewise
};

}  // namespace zul
