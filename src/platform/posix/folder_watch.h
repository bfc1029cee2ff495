#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace zul {

// Being told of every change of a folder's names, so that a folder read once need not be read
// again while nothing but the run itself changed it. On Linux an inotify watch on the folder,
// asked only for name changes. A watch is kept only on a file system known to be local, where
// every change passes through this machine's kernel: on any other, and where the system has
// no watch or instance left, none is had and the folder is looked at again whenever a lookup
// needs it.
class FolderWatch {
 public:
  // `enabled` false has no watch at all, as on a file system that gives none.
  explicit FolderWatch(bool enabled = true);
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch();

  // Starts watching the folder at `path` (as a host path), about to be read, and takes it as
  // unchanged from now on: the number of its watch, or -1 where none can be had.
  int Start(const char* path);
  // Whether a watch may still be had: false when turned off or when the system had none left.
  [[nodiscard]] bool Possible() const { return enabled_; }
  // The watch is no longer needed.
  void Stop(int watch);
  // Whether nothing but this run's own creates has changed the watched folder's names since
  // it was started; false for -1.
  [[nodiscard]] bool Unchanged(int watch);
  // The run has just made `name` in the watched folder: its create is its own.
  void Made(int watch, std::string_view name);

 private:
  struct Watched {
    int watch = -1;
    int users = 0;
    bool changed = false;
    std::vector<std::string> made;  // the run's own creates whose events are still to come
  };
  // Takes in every event queued so far.
  void TakeEvents();
  Watched* Find(int watch);
  static bool IsLocal(const char* path);

  int instance_ = -1;
  std::chrono::steady_clock::time_point made_;  // when the instance was made
  bool enabled_ = true;
  std::vector<Watched> watched_;
};

}  // namespace zul
