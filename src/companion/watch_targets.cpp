#include "companion/watch_targets.h"

#include <algorithm>
#include <exception>
#include <new>

#include "companion/kept_streams.h"
#include "conventions/file_name.h"
#include "conventions/run_time_condition.h"
#include "conventions/runtime.h"
#include "generator/configuration.h"
#include "generator/program.h"
#include "platform/dry_run_file_system.h"

namespace zul {
namespace {

// Room for the texts of ZUL.CFG and the names formed from it: as much as a run has.
constexpr std::size_t kTextSpace = kProgramTextSpace;

std::pair<std::string, std::string> Split(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? path.substr(0, 1) : path.substr(0, slash), path.substr(slash + 1)};
}

void Add(WatchTargets& targets, const std::string& folder, const std::string& name) {
  const std::string matched = MatchedName(name);
  auto found = std::find_if(targets.folders.begin(), targets.folders.end(),
                            [&](const WatchedFolder& f) { return f.path == folder; });
  if (found == targets.folders.end()) {
    targets.folders.push_back({folder, {}});
    found = targets.folders.end() - 1;
  }
  found->names.insert(matched);
}

}  // namespace

std::string MatchedName(std::string_view name) {
  std::string matched(name);
  for (char& c : matched) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return matched;
}

WatchTargets FindWatchTargets(FileSystem& platform, WatchSystem& system,
                              const std::string& folder) {
  WatchTargets targets;
  if (!platform.ChangeWorkingFolder(folder).changed || !system.FolderExists(folder)) {
    return targets;
  }
  targets.folder_found = true;
  Add(targets, folder, std::string(kConfigurationFileName));

  // ZUL.CFG read as the run reads it, through a platform that changes nothing and takes no
  // lock: the names come out as the run forms them.
  DryRunFileSystem dry(platform);
  KeptStreams streams;
  Runtime run(dry, streams, "ZUL70", kTextSpace);
  RunObserver nobody;
  try {
    const Configuration configuration = LoadConfiguration(run, nobody);
    targets.configuration_found = true;
    targets.listings = configuration.directory_count;
    ExpandedName expanded;
    for (int i = 1; i <= configuration.directory_count; ++i) {
      const Text listing = ListingFileName(configuration, i);
      try {
        ExpandFileName(listing.view(), platform, expanded);
      } catch (const RunTimeCondition&) {
        continue;  // a name the run refuses (64): its run fails, and there is nothing to watch
      }
      const NameResolution found = platform.Locate(expanded.full_name);
      if (found.error != OsError::kNone && found.error != OsError::kFileMissing) {
        targets.missing.emplace_back(listing.view());
        continue;
      }
      const auto [where, name] = Split(found.host_path);
      Add(targets, where, name);
      if (const auto target = system.LinkTarget(found.host_path)) {
        const auto [target_folder, target_name] = Split(*target);
        Add(targets, target_folder, target_name);
      }
    }
  } catch (const RunTimeCondition& condition) {
    targets.configuration_problem = std::string(condition.text());
  } catch (const std::bad_alloc&) {
    targets.configuration_problem = "no memory left to read it";
  }
  return targets;
}

}  // namespace zul
