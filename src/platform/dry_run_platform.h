#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forwarding_platform.h"

namespace zul {

// A layer over the real platform for a run that must change nothing: reads of the files on
// disk reach the system, while every create, write and cut is kept in memory, so that a
// later read of a file the run wrote (COUNT read back, a header) reads the bytes it was
// given. The console, the key prompt and the notices are kept too: the run talks to no
// terminal, and standard input is no terminal to it, so it never waits.
//
// Opening an existing file for writing asks the system to open it, and closes it again
// unwritten, so that the refusals a run would meet (a read-only file, a folder, a FIFO
// without a reader) are met here as well. A create is answered from where the name leads:
// the folder being there, the file is made in memory. What only a real create can tell (a
// folder that refuses new entries, a full disk) is not foreseen.
//
// Files in memory are kept by the host path the name leads to, so that two spellings of a
// name that lead to one file share it. Every handle given out is this layer's own.
class DryRunPlatform final : public ForwardingPlatform {
 public:
  explicit DryRunPlatform(Platform& system) : ForwardingPlatform(system) {}

  // A file as the run left it in memory.
  struct MemoryFile {
    std::string bytes;
    bool made = false;    // the run made it new: no file was there on disk
    bool device = false;  // a character device on disk: what was written went nowhere
  };
  // A file the run wrote to, as it was when the run closed it.
  struct ClosedFile {
    std::string host_path;
    std::string bytes;
  };

  // The file the run left in memory at the host path, or null: the disk's file, if any,
  // is what the run would leave there.
  [[nodiscard]] const MemoryFile* Written(std::string_view host_path) const;
  // Every file opened for writing, each time it was closed, in order.
  [[nodiscard]] const std::vector<ClosedFile>& closed_files() const { return closed_; }
  // How many of each change the run asked for, none of which reached the disk.
  [[nodiscard]] int creates() const { return creates_; }
  [[nodiscard]] int writes() const { return writes_; }
  [[nodiscard]] int cuts() const { return cuts_; }
  // The run's console and its notices, as it wrote them.
  [[nodiscard]] const std::string& standard_output() const { return output_; }
  [[nodiscard]] const std::string& standard_error() const { return errors_; }
  // Each notice as one piece, as the run handed it on.
  [[nodiscard]] const std::vector<std::string>& notices() const { return notices_; }
  // Handles given out and not closed yet.
  [[nodiscard]] int OpenHandles() const { return static_cast<int>(handles_.size()); }

  OpenResult OpenExisting(std::string_view full_name, Access access) override;
  OpenResult Create(std::string_view full_name) override;
  IoResult Read(Handle handle, std::span<std::byte> into) override;
  // The handles are this layer's own: every file is read through Read, none seen in place.
  ViewResult View(Handle, std::size_t) override { return {}; }
  IoResult Write(Handle handle, std::span<const std::byte> bytes) override;
  [[nodiscard]] OsError Truncate(Handle handle) override;
  [[nodiscard]] OsError Close(Handle handle) override;
  bool IsCharacterDevice(Handle handle) override;
  // A file made in memory is found as a file.
  NameResolution Locate(std::string_view full_name) override;

  bool StandardInputIsTerminal() override { return false; }
  bool StandardOutputIsTerminal() override { return false; }
  void WriteStandardOutput(std::string_view bytes) override { output_.append(bytes); }
  void WriteStandardError(std::string_view bytes) override;
  TerminalSize TerminalDimensions() override { return {}; }
  const TerminalControls* TerminalScreen() override { return nullptr; }
  void PauseBriefly() override {}
  void WaitForKey() override {}
  // The terminal is not the run's: it has nothing to give back.
  void SetSignalRestore(std::string_view) override {}
  // A run that changes nothing keeps no other run out; zul check asks first whether one holds
  // the folder.
  RunLockOutcome TakeRunLock() override { return RunLockOutcome::kUnavailable; }
  void ReleaseRunLock() override {}

 private:
  // A file in memory, with the disk's bytes it starts from still to be read where the run
  // may yet need them: the first cut at the start makes them moot, and the file is read
  // from disk only if a read, a write or a later cut comes first.
  struct Kept {
    MemoryFile file;
    std::optional<std::string> disk_name;  // the full name to read the disk's bytes by
  };
  struct OpenHandle {
    std::optional<Handle> system;  // a file on disk, open for reading
    std::string host_path;         // else the file in memory
    Access access = Access::kRead;
    std::size_t position = 0;
  };

  // The file in memory the name leads to, or null.
  Kept* Find(const NameResolution& found);
  Handle Give(OpenHandle handle);
  OpenResult OpenKept(const std::string& host_path, Access access, bool made);
  // Reads the disk's bytes the file starts from, if they are still to be read.
  OsError Load(Kept& kept);

  std::map<std::string, Kept, std::less<>> files_;
  std::map<Handle, OpenHandle> handles_;
  Handle next_handle_ = 3;
  std::vector<ClosedFile> closed_;
  int creates_ = 0;
  int writes_ = 0;
  int cuts_ = 0;
  std::string output_;
  std::string errors_;
  std::vector<std::string> notices_;
};

}  // namespace zul
