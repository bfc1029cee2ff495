#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forwarding_file_system.h"

namespace zul {

// A layer over the real file system for a run that must change nothing: reads of the files
// on disk reach the system, while every create, write and cut is kept in memory, so that a
// later read of a file the run wrote (COUNT read back, a header) reads the bytes it was
// given. The run's console is not this layer's: the check gives it streams of its own.
//
// Nothing is opened for writing, not even to ask: the system's probe of a file (its kind,
// its permissions for the effective user, the file system's read-only flag and the
// read-only rule) tells which refusals the run would meet, and a create is answered from
// where the name leads and the rights on the folder it would be made in. What only a real
// opening can tell (a lock another program holds, a folder with no room for a new entry, a
// full disk) is not foreseen.
//
// A file that is not a disk file (a FIFO, a device) is not read, and a FIFO is not written:
// what it gives or takes is another program's to decide. The run is stopped there, and
// `halted` tells where.
//
// Files in memory are kept by the file a name leads to (its device and inode where the
// system tells them), so that two names of one file, a link among them, share it. Every
// handle given out is this layer's own.
class DryRunFileSystem final : public ForwardingFileSystem {
 public:
  explicit DryRunFileSystem(FileSystem& system) : ForwardingFileSystem(system) {}

  // A file as the run left it in memory.
  struct MemoryFile {
    std::string bytes;
    bool made = false;    // the run made it new: no file was there on disk
    bool device = false;  // a character device on disk: what was written went nowhere
  };

  // Where the run was stopped because a file is not a disk file, and how it was to use it.
  struct Halt {
    std::string full_name;
    std::string host_path;
    FileKind kind = FileKind::kOther;
    Access access = Access::kRead;
  };

  // The file the run left in memory where the name leads, or null: the disk's file, if any,
  // is what the run would leave there.
  [[nodiscard]] const MemoryFile* Written(std::string_view full_name);
  // The file the run was stopped at for not being a disk file, if it was.
  [[nodiscard]] const std::optional<Halt>& halted() const { return halted_; }
  // Handles given out and not closed yet.
  [[nodiscard]] int OpenHandles() const { return static_cast<int>(handles_.size()); }

  // The system's probe, with a file made in memory found as a file of its size.
  FileProbe Probe(std::string_view full_name) override;
  OpenResult OpenExisting(std::string_view full_name, Access access) override;
  OpenResult OpenForWriting(std::string_view full_name) override;
  IoResult Read(Handle handle, std::span<std::byte> into) override;
  // The handles are this layer's own: every file is read through Read, none seen in place.
  ViewResult View(Handle, std::size_t) override { return {}; }
  IoResult Write(Handle handle, std::span<const std::byte> bytes) override;
  OsStatus Truncate(Handle handle) override;
  OsStatus Close(Handle handle) override;
  // A file made in memory is found as a file.
  NameResolution Locate(std::string_view full_name) override;
  // The words of this layer's own refusal, and the system's for the rest.
  std::string Reason(SystemCode code) override;

  // The refusal of a file that is not a disk file, which the check neither reads nor writes.
  static constexpr SystemCode kNotADiskFile = kOwnCodes | 1;

  // A run that changes nothing keeps no other run out; zul check asks first whether one holds
  // the working folder, and learns here whether one holds a folder the headers go to.
  RunLockOutcome TakeRunLock(std::string_view) override { return RunLockOutcome::kWithoutLocks; }
  RunLockOutcome TakeFolderLock(std::string_view full_name) override;
  void ReleaseRunLock() override {}
  // The host path of a folder the run would write in that another run holds, if one does.
  [[nodiscard]] const std::optional<std::string>& held_folder() const { return held_folder_; }

 private:
  // A file in memory, with the disk's bytes it starts from still to be read where the run
  // may yet need them: the first cut at the start makes them moot, and the file is read
  // from disk only if a read, a write or a later cut comes first.
  struct MemoryEntry {
    MemoryFile file;
    std::optional<std::string> disk_name;  // the full name to read the disk's bytes by
  };
  struct OpenHandle {
    std::optional<Handle> system;  // a file on disk, open for reading
    std::string key;               // else the file in memory
    Access access = Access::kRead;
    std::size_t position = 0;
  };

  // What a file is kept by: the file itself where the system tells it, else where the
  // name leads.
  static std::string KeyOf(const FileProbe& probe);
  // The file in memory the probed name leads to, or null.
  MemoryEntry* Find(const FileProbe& probe);
  Handle Give(OpenHandle handle);
  OpenResult OpenKept(const std::string& key, Access access, bool made);
  // Opens the file as the probe of its name found it.
  OpenResult OpenProbed(const FileProbe& probe, std::string_view full_name, Access access);
  // Stops the run at a file that is not a disk file.
  OpenResult StopAt(const FileProbe& probe, std::string_view full_name, Access access);
  // Reads the disk's bytes the file starts from, if they are still to be read.
  OsStatus Load(MemoryEntry& kept);

  std::map<std::string, MemoryEntry, std::less<>> files_;
  std::map<Handle, OpenHandle> handles_;
  Handle next_handle_ = 3;
  std::optional<Halt> halted_;
  std::optional<std::string> held_folder_;
};

}  // namespace zul
