#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zul {

// What `zul watch` needs of the system, and nothing more: a watch on folders that tells of
// changes to the files in them, the header program started as a child with its output read
// as it comes, the stop signals, the clock. Names are host paths in the program's bytes, as
// HostPath takes them. Abstract so that the watch's logic can be driven by a fake one.
class WatchSystem {
 public:
  // Milliseconds from a start of the system's choosing; never goes back.
  using Time = std::chrono::milliseconds;

  // A watch of a folder, as the system gave it.
  struct [[nodiscard]] Watch {
    int id = -1;  // -1: none could be had (`reason` says why)
    // Every change of the folder's files passes through this machine's kernel and is told:
    // false on a network or other remote file system, where the folder is looked at instead.
    bool trusted = false;
    std::string reason{};
  };

  // A change the system told of.
  struct Event {
    int watch = -1;
    std::string name;  // the file's name in the folder; empty for the folder itself
    // The folder itself was moved away or removed: its watch has ended.
    bool folder_gone = false;
  };

  // A file of a folder as looked at, for telling a change where no watch is trusted.
  struct Entry {
    std::string name;
    std::uint64_t file = 0;  // the file itself (an inode), whatever its name
    std::int64_t size = -1;
    std::int64_t modified = 0;        // the time of its last write, in the system's unit
    std::int64_t status_changed = 0;  // the time of its last change of any kind
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  // What a wait ended with; several can come at once.
  struct Wakeup {
    std::vector<Event> events;
    bool events_lost = false;  // the system's queue overflowed: any folder may have changed
    int stop = 0;              // the stop signal that came (SIGTERM, SIGINT...), 0 for none
    std::string output;        // the program's standard output, as far as it has come
    std::string errors;        // its standard error
    // The program ended, both its outputs read to their ends: its exit status, or the signal
    // that ended it.
    std::optional<int> ended;
    int ended_by = 0;
  };

  struct [[nodiscard]] Start {
    bool started = false;
    std::string reason{};
  };

  struct LocalTime {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  };

  virtual ~WatchSystem() = default;

  virtual Time Now() = 0;
  virtual LocalTime LocalNow() = 0;
  // Standard output is the journal, which dates every line itself.
  virtual bool OutputIsJournal() = 0;

  // Starts telling of the folder's changes: a file written, made, moved in or out or removed,
  // and the folder itself moved or removed. The same folder asked twice gives the same watch.
  virtual Watch WatchFolder(const std::string& folder) = 0;
  virtual void Unwatch(int watch) = 0;
  // The files of the folder as they are now; nothing when it cannot be read.
  virtual std::optional<std::vector<Entry>> ReadFolder(const std::string& folder) = 0;
  // Where a symbolic link leads in the end, as a host path; nothing for a name that is no
  // link or a link that leads nowhere.
  virtual std::optional<std::string> LinkTarget(const std::string& path) = 0;
  // Whether a folder is there at the path.
  virtual bool FolderExists(const std::string& path) = 0;

  // The first of these programs that lies beside this program's own executable, by its path.
  virtual std::optional<std::string> ProgramBeside(const std::vector<std::string>& names) = 0;
  // Starts the program in the working folder with no arguments, standard input from the
  // null device and both outputs read by Wait. One at a time.
  virtual Start StartProgram(const std::string& path) = 0;
  // Passes a stop signal on to the running program.
  virtual void PassStop(int signal) = 0;

  // Waits until something happens: a change in a watched folder (only when `take_events`;
  // else they wait in the system's queue), output of the running program or its end, a stop
  // signal, or the time `until`. Without `until`, it waits as long as it takes.
  virtual Wakeup Wait(std::optional<Time> until, bool take_events) = 0;
};

}  // namespace zul
