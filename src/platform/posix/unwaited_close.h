#pragma once

namespace zul {

// Closes `descriptor` without waiting for the kernel's release of what it names. An inotify
// instance's release waits for its watches' grace period, some milliseconds, which would
// otherwise be spent at the end of every run that watched a folder. Where the system has
// io_uring, the last reference goes to a ring made for nothing else: the kernel tears a
// closed ring down in its own time, the instance with it, after the run has gone on or ended.
// Elsewhere, a plain close.
void CloseUnwaited(int descriptor);

}  // namespace zul
