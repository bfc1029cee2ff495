#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zul {

// Every error the platform can report, for tests and harnesses that try each in turn.
inline constexpr OsError kEveryOsError[] = {
    OsError::kFileMissing,      OsError::kPathMissing,
    OsError::kAccessDenied,     OsError::kIsDirectory,
    OsError::kSharingViolation, OsError::kNoHandle,
    OsError::kNoDirectoryEntry, OsError::kNoSpace,
    OsError::kWriteProtected,   OsError::kBadName,
    OsError::kUnknownUnit,      OsError::kNotReady,
    OsError::kUnknownMedia,     OsError::kWriteFault,
    OsError::kOutOfPaper,       OsError::kIo,
};

// An in-memory machine: files and folders in maps, a working folder, a console captured as
// bytes, a fixed date, and faults of named files on demand (a fault on the k-th call,
// whatever it is, comes from FaultPlatform over the fake). Names are found ignoring case, as
// the real platform finds them; tests name files relative to the working folder ("DIR1.HED")
// or in full ("C:\LISTS\DIR1").
class FakePlatform final : public Platform {
 public:
  FakePlatform();

  void AddFile(std::string_view name, std::string_view bytes);
  void AddDirectory(std::string_view name);
  void SetReadOnly(std::string_view name);
  // The name opens a character device (a printer, the console) rather than a disk file.
  void MakeCharacterDevice(std::string_view name) { devices_.insert(Key(name)); }
  [[nodiscard]] bool Exists(std::string_view name) const;
  [[nodiscard]] std::string Contents(std::string_view name) const;
  // Every file's full name and bytes.
  [[nodiscard]] const std::map<std::string, std::string>& Files() const { return files_; }

  void SetWorkingDirectory(std::string reported) { working_directory_ = std::move(reported); }
  void SetDate(CalendarDate date) { date_ = date; }
  void SetTerminal(bool input, bool output, TerminalSize size = {});
  // How its terminal is drawn on: VT sequences unless set; null for one that takes plain
  // text alone. The controls must outlive the fake.
  void SetTerminalScreen(const TerminalControls* screen) { terminal_screen_ = screen; }
  [[nodiscard]] const std::string& Output() const { return output_; }
  [[nodiscard]] const std::string& Errors() const { return errors_; }
  [[nodiscard]] int KeyWaits() const { return key_waits_; }

  // Faults. Every open and create of the name fails with the error.
  void FailOpen(std::string_view name, OsError error);
  // Every write and cut of the name fails with the error, changing nothing.
  void FailWritesTo(std::string_view name, OsError error);
  // Every close of the name reports the error (the handle is gone all the same).
  void FailClosesOf(std::string_view name, OsError error);
  // All files together hold at most this many bytes; a write past it stores what fits.
  void LimitDisk(std::size_t bytes) { disk_limit_ = bytes; }
  // Every read hands out at most this many bytes, as a pipe or a slow device may: lines
  // then end, and line ends split, wherever a read stops.
  void LimitReads(std::size_t bytes) { read_limit_ = bytes; }
  // No read says that it reached the end of its file, as a pipe's never does: the reader
  // reads on until a read gives nothing.
  void HideEnds() { hide_ends_ = true; }
  // Files are read through views rather than reads from now on, each view at most as long
  // as a read may be. A file that is made shorter than the bytes already viewed (AddFile
  // again) gives kIo at the next view, as the real platform's file that shrank under them.
  void ViewFiles() { view_files_ = true; }
  // What each call did, in order: "open-read C:\WORK\ZUL.CFG", "open-write ...",
  // "read ...", "view ...", "write ...", "cut ...", "close-read ...",
  // "close-write ...", "directory C".
  [[nodiscard]] const std::vector<std::string>& Log() const { return log_; }
  [[nodiscard]] int OpenHandles() const { return static_cast<int>(handles_.size()); }

  OpenResult OpenExisting(std::string_view full_name, Access access) override;
  // Logged as "open-write ...", as OpenExisting for writing is: one call either way.
  OpenResult OpenForWriting(std::string_view full_name) override;
  IoResult Read(Handle handle, std::span<std::byte> into) override;
  ViewResult View(Handle handle, std::size_t most) override;
  IoResult Write(Handle handle, std::span<const std::byte> bytes) override;
  OsStatus Truncate(Handle handle) override;
  OsStatus Close(Handle handle) override;
  // Host paths here are the full names the files are kept under: "C:\WORK\DIR1.HED".
  NameResolution Locate(std::string_view full_name) override;
  // A file is known by its full name: the fake has no links. A failing open and a
  // read-only file are refusals the probe sees.
  FileProbe Probe(std::string_view full_name) override;
  // The system's words for a failure: the same fixed text, whatever failed. Every failure
  // of the fake's own carries the one number kFailureCode.
  static constexpr std::string_view kErrorText = "Failed in the fake platform";
  static constexpr SystemCode kFailureCode = 1;
  std::string Reason(SystemCode code) override;
  char CurrentDrive() override { return 'C'; }
  // The folder must be one of the fake's; a name not in full is in the working folder.
  FolderChange ChangeWorkingFolder(std::string_view folder) override;
  std::optional<std::string_view> CurrentDirectory(char drive) override;
  bool StandardInputIsTerminal() override { return input_terminal_; }
  bool StandardOutputIsTerminal() override { return output_terminal_; }
  void WriteStandardOutput(std::string_view bytes) override { output_.append(bytes); }
  void WriteStandardError(std::string_view bytes) override { errors_.append(bytes); }
  TerminalSize TerminalDimensions() override { return terminal_size_; }
  const TerminalControls* TerminalScreen() override { return terminal_screen_; }
  void PauseBriefly() override {}
  void WaitForKey() override { ++key_waits_; }
  void SetSignalRestore(std::string_view bytes) override { signal_restore_ = bytes; }
  CalendarDate Today() override { return date_; }

  [[nodiscard]] const std::string& SignalRestore() const { return signal_restore_; }

 private:
  struct OpenHandle {
    std::string key;
    Access access;
    std::size_t position = 0;
    // The bytes of the last view, in memory of their own, so that a reader that keeps them
    // past the next call reads freed memory, which the sanitizers tell.
    std::unique_ptr<std::byte[]> viewed;
  };

  [[nodiscard]] std::string Key(std::string_view name) const;
  [[nodiscard]] std::string Parent(const std::string& key) const;
  [[nodiscard]] std::size_t DiskUsed() const;
  OpenResult NewHandle(const std::string& key, Access access);

  std::map<std::string, std::string> files_;
  std::set<std::string> directories_;
  std::set<std::string> read_only_;
  std::set<std::string> devices_;
  std::map<std::string, OsError> failing_opens_;
  std::map<std::string, OsError> failing_writes_;
  std::map<std::string, OsError> failing_closes_;
  std::map<Handle, OpenHandle> handles_;
  Handle next_handle_ = 5;
  std::string working_directory_ = "WORK";
  CalendarDate date_{1994, 3, 7};
  bool input_terminal_ = false;
  bool output_terminal_ = false;
  TerminalSize terminal_size_{};
  const TerminalControls* terminal_screen_;
  std::string output_;
  std::string errors_;
  std::string signal_restore_;
  int key_waits_ = 0;
  std::optional<std::size_t> disk_limit_;
  std::optional<std::size_t> read_limit_;
  bool hide_ends_ = false;
  bool view_files_ = false;
  std::vector<std::string> log_;
};

}  // namespace zul
