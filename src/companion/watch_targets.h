#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/watch_system.h"

namespace zul {

// A folder whose files the watch follows, and the names there that matter: the listings
// found in it (or where they would be made) and, in the working folder, ZUL.CFG. A name
// matters in any case of its letters, as the run finds it in any case.
struct WatchedFolder {
  std::string path;             // host path
  std::set<std::string> names;  // upper case
};

// What the watch follows, as ZUL.CFG names it now.
struct WatchTargets {
  bool folder_found = false;         // the working folder is there, by its name
  bool configuration_found = false;  // ZUL.CFG could be read
  std::string configuration_problem;
  int listings = 0;                    // the listings ZUL.CFG names
  std::vector<WatchedFolder> folders;  // the working folder first
  // Listings whose folder is not there (a prefix folder moved away): looked for again.
  std::vector<std::string> missing;
};

// Reads ZUL.CFG in the folder, by its name, as a run reads it, and finds every listing it
// names as a run would open it, each in its folder, and the target of a listing that is a
// symbolic link. Leaves the folder the working one where it is there.
[[nodiscard]] WatchTargets FindWatchTargets(FileSystem& platform, WatchSystem& system,
                                            const std::string& folder);

// The name as the targets hold it, for matching a change's name against them.
[[nodiscard]] std::string MatchedName(std::string_view name);

}  // namespace zul
