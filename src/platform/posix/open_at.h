#pragma once

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace zul {

// openat, asked of the system without the C library's wrapper around it, which reads the
// mode through a variable argument list and makes the call a point where a thread may be
// cancelled (none of this program's ever is): at every opening and every create, that
// work costs more than the rest of the call. The flags are the ones the library would pass,
// O_LARGEFILE added as it adds it (0 where files are 64-bit anyway), and errno is set as the
// library sets it.
inline int OpenAt(int at, const char* path, int flags, mode_t mode = 0) {
  return static_cast<int>(syscall(SYS_openat, at, path, flags | O_LARGEFILE, mode));
}

}  // namespace zul
