#pragma once

#include <vector>

#include "platform/platform.h"

namespace zul {

// One run at a time in each folder a run writes in, on POSIX: advisory locks (flock), taken
// without waiting, so that no file is made for them. A folder's lock is on the folder itself,
// which every run that writes there takes, whether the folder is its working folder or the
// one its headers go to. A folder may be written and searched by a user who may not read it,
// and so cannot open it to lock it: in the working folder, every run also locks ZUL.CFG,
// which each of them opens whatever its rights. Held from their taking until they are
// released, at the latest to the end of the process.
class RunLock {
 public:
  RunLock() = default;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock();

  // Takes the working folder's locks: ZUL.CFG's, open as `configuration` (-1 where there is
  // none to open), and the folder's, where it may be opened. Both descriptors are this
  // object's from now on.
  RunLockOutcome TakeWorking(int configuration);
  // Takes the lock of a folder beyond the working one, open for reading as `folder`, which is
  // this object's from now on; `shared`: another descriptor of the same opening stays open.
  RunLockOutcome TakeFolder(int folder, bool shared);
  // Every lock taken goes.
  void Release();
  // Whether a run holds the lock on what `descriptor` is open on, asked by taking it shared
  // without waiting and letting it go at once; false where no lock can be had.
  static bool Held(int descriptor);
  // The working folder, open for its lock; -1 where it may not be read.
  static int OpenWorkingFolder();

 private:
  // The lock on `descriptor`: taken (and kept), held by another, or not to be had. The
  // descriptor is closed unless the lock is kept.
  RunLockOutcome Take(int descriptor, bool shared = false);

  struct Taken {
    int descriptor;
    bool shared;  // the lock goes only when let go: another descriptor keeps the opening
  };
  std::vector<Taken> held_;
};

}  // namespace zul
