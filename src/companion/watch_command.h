#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "companion/command_line.h"
#include "platform/platform.h"
#include "platform/watch_system.h"

namespace zul {

// The watch's own exit statuses, apart from 2 for a command line it does not take.
inline constexpr int kWatchStopped = 0;          // stopped by a signal, its last run ended
inline constexpr int kWatchLogUnwritable = 1;    // standard output could not be written
inline constexpr int kWatchFolderUnusable = 3;   // the folder is not there or cannot be read
inline constexpr int kWatchNoConfiguration = 4;  // no ZUL.CFG in the folder at the start
inline constexpr int kWatchNoProgram = 5;        // no header program beside zul

// `zul watch`: runs the header program in the folder at the start and again whenever ZUL.CFG
// or a listing it names changes, until a stop signal; the log on `log`. `programs` are the
// names the header program asked for (ZUL70 or ZUL70X) may have beside zul, tried in order.
[[nodiscard]] int RunWatch(const WatchRequest& request, Platform& platform, WatchSystem& system,
                           const std::vector<std::string>& programs, std::FILE* log);

}  // namespace zul
