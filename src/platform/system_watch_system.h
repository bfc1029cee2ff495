#pragma once

// The watch services of the system the programs are built for.

#ifdef _WIN32
#include "platform/windows/watch_system.h"
namespace zul {
using SystemWatchSystem = WindowsWatchSystem;
}  // namespace zul
#else
#include "platform/posix/watch_system.h"
namespace zul {
using SystemWatchSystem = PosixWatchSystem;
}  // namespace zul
#endif
