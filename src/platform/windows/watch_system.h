#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/watch_system.h"

namespace zul {

// zul watch on Windows: ReadDirectoryChangesW for the folders, CreateProcessW for the header
// program with a thread reading each of its outputs, a console control handler for the stop.
class WindowsWatchSystem final : public WatchSystem {
 public:
  WindowsWatchSystem();
  WindowsWatchSystem(const WindowsWatchSystem&) = delete;
  WindowsWatchSystem& operator=(const WindowsWatchSystem&) = delete;
  ~WindowsWatchSystem() override;

  Time Now() override;
  LocalTime LocalNow() override;
  bool OutputIsJournal() override { return false; }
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
  struct Folder {
    int id = 0;
    HANDLE handle = INVALID_HANDLE_VALUE;
    OVERLAPPED overlapped{};
    alignas(DWORD) char buffer[64 * 1024];
    bool pending = false;
  };
  // Asks for the folder's next changes; false when the folder no longer gives them.
  bool Ask(Folder& folder);
  void TakeChanges(Folder& folder, Wakeup& wakeup);
  void TakeOutput(Wakeup& wakeup);

  std::vector<std::unique_ptr<Folder>> folders_;
  int next_id_ = 1;

  HANDLE program_ = nullptr;
  DWORD program_id_ = 0;
  HANDLE output_event_ = nullptr;  // set by a reader thread when it has read or ended
  std::mutex output_lock_;
  std::string output_;
  std::string errors_;
  int readers_running_ = 0;
  std::vector<std::thread> readers_;
};

}  // namespace zul
