#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/folder_names.h"
#include "platform/posix/opened_folders.h"
#include "platform/posix/run_lock.h"
#include "platform/terminal_terminfo.h"
#include "platform/terminal_vt.h"

struct stat;  // <sys/stat.h>

namespace zul {

// The platform on Linux. There is one drive, C:, whose root is "/"; its current directory
// is the process's working directory. A name is looked up component by component: an
// entry of the same bytes, else one equal to it ignoring ASCII case (the first in byte
// order), so that names formed in upper case find files written in any case. A symbolic
// link that leads to nothing in a folder that is there is a missing file, which writing
// makes where the link leads.
class PosixPlatform final : public Platform {
 public:
  // `watch_folders` false keeps no watch on the folders it indexes, as on a file system that
  // gives none: every lookup that needs a folder reads it again.
  explicit PosixPlatform(bool watch_folders = true);
  ~PosixPlatform() override;

  OpenResult OpenExisting(std::string_view full_name, Access access) override;
  OpenResult OpenForWriting(std::string_view full_name) override;
  IoResult Read(Handle handle, std::span<std::byte> into) override;
  // A disk file of kSmallestViewed bytes or more is seen through windows of its pages, mapped
  // kViewWindow bytes at a time and given back behind, so that the memory held stays the same
  // whatever the file's size. A page that the file no longer holds (it shrank) reads as zeros
  // instead of ending the program, and the view reports kIo.
  ViewResult View(Handle handle, std::size_t most) override;
  // A second descriptor of the file, viewed from `at` with its own window and guard slot.
  OpenResult ViewFrom(Handle handle, std::int64_t at) override;
  IoResult ReadAt(Handle handle, std::int64_t offset, std::span<std::byte> into) override;
  // In processors.cpp: the processors of the affinity mask, within every CPU quota of
  // the process's control groups (cpu.max, or the older cpu.cfs_quota_us), in whole processors.
  unsigned Processors() override;
  IoResult Write(Handle handle, std::span<const std::byte> bytes) override;
  OsStatus Truncate(Handle handle) override;
  OsStatus Close(Handle handle) override;
  NameResolution Locate(std::string_view full_name) override;
  // In probe.cpp: a stat, faccessat with the effective user's rights and the
  // file system's read-only flag.
  FileProbe Probe(std::string_view full_name) override;
  // strerror's words for the errno.
  std::string Reason(SystemCode code) override;
  WriteRefusal ExplainWriteRefusal(std::string_view full_name, SystemCode code) override;

  char CurrentDrive() override { return 'C'; }
  FolderChange ChangeWorkingFolder(std::string_view folder) override;
  std::optional<std::string_view> CurrentDirectory(char drive) override;

  bool StandardInputIsTerminal() override;
  bool StandardOutputIsTerminal() override;
  void WriteStandardOutput(std::string_view bytes) override;
  void KeepStandardOutput(std::string_view bytes) override;
  void WriteOutKept() override;
  const KeptRoom* StandardOutputRoom() override;
  void WriteStandardError(std::string_view bytes) override;
  TerminalSize TerminalDimensions() override;
  const TerminalControls* TerminalScreen() override;

  void PauseBriefly() override;
  void WaitForKey() override;
  void SetSignalRestore(std::string_view bytes) override;
  // In posix_folder_locks.cpp.
  RunLockOutcome TakeRunLock(std::string_view configuration) override;
  RunLockOutcome TakeFolderLock(std::string_view full_name) override;
  void ReleaseRunLock() override { run_lock_.Release(); }
  bool RunLockHeld(std::string_view configuration) override;
  bool FolderLockHeld(std::string_view full_name) override;

  CalendarDate Today() override;

 private:
  static void WriteWhole(int descriptor, std::string_view bytes);
  static constexpr std::int64_t kSmallestViewed = 512 * 1024;
  // 2 MiB, at 2 MiB boundaries of the file: where the system keeps a file's cached pages in
  // pieces of that size, as Linux does for a file read or written in large pieces, it maps
  // such a window with one page-table entry instead of 512, which takes most of the mapping's
  // cost away and spares the processor a page walk every 4 KiB.
  static constexpr std::size_t kViewWindow = 2 * 1024 * 1024;
  // The pages of a file a view hands out, mapped.
  struct Window {
    const std::byte* base = nullptr;
    std::size_t length = 0;
    std::int64_t start = 0;  // where in the file the window begins
  };
  // What is kept of each open handle.
  struct OpenHandle {
    bool character_device = false;  // fixed at open
    bool regular = false;           // a disk file: a short read is its end
    // Where the next byte is read or written: only this platform moves it, by the bytes it
    // reads and writes (or hands out in views), so it is known without asking the system.
    std::int64_t offset = 0;
    std::int64_t size = 0;  // a disk file's size, as it was at the open
    bool viewed = false;    // read through views from the first read on
    bool writing = false;   // open for writing: the ending signals are held until its close
    int guard = -1;         // the slot that guards its window against a shrinking file
    Window window;
  };
  // Where a name was found missing in every case: where it would be made, and whether
  // through a symbolic link to nothing.
  struct MissingName {
    bool noted = false;
    std::string path;            // where not placed
    bool through_link = false;   // the path is a symbolic link to nothing
    std::uint64_t key = 0;       // the index's key for the name it ends in
    std::size_t folder_end = 0;  // where the path's last separator stands
    // The path is the host path the folders placed last, `placed_host`, which stays as it is
    // until they place another name; `place` is where it is reached, into it.
    bool placed = false;
    std::string_view placed_host;
    Place place{};
  };
  // An opening of an existing file; one for writing that finds none says, in `missing`,
  // where it would be made, so that making it need not walk the folders again.
  OpenResult Open(std::string_view full_name, Access access, MissingName* missing);
  // Makes the file the opening found missing, where `missing` says, else where a walk finds.
  // A name the opening placed itself OpenForWriting makes at once, without this.
  OpenResult Make(std::string_view full_name, MissingName& missing);
  // Open's ways out where the name is known missing from its folder's index, and where the
  // system could not open it as written: apart, so that an opening that finds its file at
  // once pays for none of their work.
  [[gnu::noinline]] void NoteKnownMissing(const Place& place, std::size_t slash, std::uint64_t key,
                                          MissingName& missing);
  [[gnu::noinline]] OpenResult OpenNotThere(Access access, MissingName* missing);
  OpenResult CheckAndKeepOpened(int fd, Access access);
  // Write where the system took fewer bytes than it was given at first (`first`, what its
  // first write gave, errno as it left it): on with the rest, or the reason it refused.
  [[gnu::noinline]] IoResult WriteOn(Handle handle, std::span<const std::byte> bytes,
                                     ssize_t first);
  // `place` is where the path is reached (into `path`), `key` the index's key for the name it
  // ends in, `folder_end` where the path's last separator stands.
  OpenResult MakeNew(std::string_view path, const Place& place, std::uint64_t key,
                     std::size_t folder_end);
  OpenResult MakeThroughLink(std::string_view full_name, const std::string& link);
  OsStatus RefusedCreate(int system_error);
  void KeepHandle(Handle handle, const struct stat* status, Access access);
  // Room in the handles kept for one numbered higher than any before: apart, as the handles'
  // numbers are reused from the first close on.
  [[gnu::noinline]] void MakeRoomForHandle(Handle handle);
  // Room in the handles for the one at `index`, and their count kept beside them.
  void GrowHandles(std::size_t index) {
    handles_.resize(index + 1);
    handles_held_ = handles_.size();
  }
  // The window after the one used up; none at the end of the file.
  OsStatus NextWindow(Handle handle, OpenHandle& open);
  // Whether the bytes handed out so far are still the file's: kIo where it shrank under them.
  OsStatus CheckView(Handle handle, const OpenHandle& open);
  // Gives the window back, saying whether its bytes held.
  OsStatus ReleaseWindow(OpenHandle& open);
  static std::optional<std::string> WorkingDirectory();
  // CurrentDirectory where the working folder is not known since its last change: asked of
  // the system and kept. Apart, so that the many askings it answers from what is kept pay
  // for none of its work.
  [[gnu::noinline]] std::optional<std::string_view> LearnCurrentDirectory();
  // The file named, opened for reading as an opening finds it, for its lock alone; -1 where
  // there is none that may be read.
  int OpenToLock(std::string_view full_name);
  // The folder that holds the file named, opened as a lookup finds it: for reading where it
  // may be read (`readable`), else for its names alone; -1 where there is none. `written` and
  // `host` are the folder's host path as names spell it and as it was found.
  int OpenFolderOf(std::string_view full_name, bool& readable, std::string& written,
                   std::string& host);

  std::vector<OpenHandle> handles_;  // by handle
  // How many handles_ holds, kept beside it, as every read, write and close asks: the
  // vector's own count is worked out by a division by the size of one.
  std::size_t handles_held_ = 0;
  // The day Today() last gave, and the second it was asked at.
  struct KnownDay {
    std::time_t at;
    CalendarDate date;
  };
  std::optional<KnownDay> today_;
  // The working folder as reported, asked of the system once after each change of it.
  std::optional<std::string> current_directory_;
  // The folders names are reached through: the working folder, once its name is known, and
  // the folders beyond it that the run writes in. A name in one of them is asked relative to
  // it, which keeps the run in the folders it started in and spares the system the walk from
  // the root at every opening.
  OpenedFolders folders_;
  FolderNames names_;
  // The missing name of the OpenForWriting at work, its room kept from name to name, as a
  // run finds one for every header it makes. Nothing of it outlives the call.
  MissingName missing_;
  // The terminal on standard output, looked up in the terminfo database once.
  std::optional<TerminalDescription> terminal_;
  VtTerminalControls vt_controls_;
  RunLock run_lock_;
};

}  // namespace zul
