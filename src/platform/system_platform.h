#pragma once

// The platform of the system the programs are built for.

#ifdef _WIN32
#include "platform/windows/platform.h"
namespace zul {
using SystemPlatform = WindowsPlatform;
}  // namespace zul
#else
#include "platform/posix/platform.h"
namespace zul {
using SystemPlatform = PosixPlatform;
}  // namespace zul
#endif
