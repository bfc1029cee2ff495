#pragma once

#include <sys/types.h>

#include <string>
#include <unordered_map>

#include "platform/watch_system.h"

namespace zul {

// zul watch on Linux: inotify for the folders, posix_spawn for the header program, ppoll for
// the wait, with the stop signals let in only while it waits.
class PosixWatchSystem final : public WatchSystem {
 public:
  PosixWatchSystem();
  PosixWatchSystem(const PosixWatchSystem&) = delete;
  PosixWatchSystem& operator=(const PosixWatchSystem&) = delete;
  ~PosixWatchSystem() override;

  Time Now() override;
  LocalTime LocalNow() override;
  bool OutputIsJournal() override;
  Watch WatchFolder(const std::string& folder) override;
  void Unwatch(int watch) override;
  std::optional<std::vector<Entry>> ReadFolder(const std::string& folder) override;
  std::optional<std::string> LinkTarget(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  std::optional<std::string> ProgramBeside(const std::vector<std::string>& names) override;
  Start StartProgram(const std::string& path) override;
  void PassStop(int signal) override;
  Wakeup Wait(std::optional<Time> until, bool take_events) override;

 private:
  void TakeEvents(Wakeup& wakeup);
  // Reads what the pipe has; closes it at its end.
  void TakeOutput(int& pipe, std::string& into);

  int instance_ = -1;  // inotify; -1 where the system gave none
  std::string instance_reason_;
  pid_t program_ = -1;
  int output_ = -1;
  int errors_ = -1;
};

}  // namespace zul
