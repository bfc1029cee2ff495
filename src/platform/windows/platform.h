#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal_vt.h"
#include "platform/windows/console_api_screen.h"
#include "platform/windows/run_lock.h"

namespace zul {

// How a console that is standard output is drawn on.
enum class ConsoleDrive {
  kVirtualTerminal,  // its own reading of the VT sequences, where it has one
  kConsoleApi,       // the console API alone, as on a console that reads no VT sequences
};

// The platform on Windows. The drives, each drive's current directory, the lookup of names
// ignoring case and "\" are the system's own. Names are bytes of code page 437 and reach the
// wide API through that code page, whatever the system's or the console's code page; a
// current directory that code page 437 cannot hold refuses every name under it as a bad
// name. A console gets the VT sequences where it reads them; one that does not is drawn on
// through the console API with the same result.
class WindowsPlatform final : public Platform {
 public:
  explicit WindowsPlatform(ConsoleDrive drive = ConsoleDrive::kVirtualTerminal);
  ~WindowsPlatform() override;
  WindowsPlatform(const WindowsPlatform&) = delete;
  WindowsPlatform& operator=(const WindowsPlatform&) = delete;

  OpenResult OpenExisting(std::string_view full_name, Access access) override;
  OpenResult OpenForWriting(std::string_view full_name) override;
  IoResult Read(Handle handle, std::span<std::byte> into) override;
  IoResult Write(Handle handle, std::span<const std::byte> bytes) override;
  OsStatus Truncate(Handle handle) override;
  OsStatus Close(Handle handle) override;
  NameResolution Locate(std::string_view full_name) override;
  // The file opened with no access at all, which neither reads nor writes it: its type, its
  // volume's serial number and file index, the read-only attribute and the volume's
  // read-only flag. What the file's access list refuses is not seen.
  FileProbe Probe(std::string_view full_name) override;
  // FormatMessageW's words for the error, in code page 437.
  std::string Reason(SystemCode code) override;

  char CurrentDrive() override;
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
  // The VT sequences, which a console that reads none gets drawn through the console API.
  const TerminalControls* TerminalScreen() override { return &vt_controls_; }

  void PauseBriefly() override;
  void WaitForKey() override;
  void SetSignalRestore(std::string_view bytes) override;
  RunLockOutcome TakeRunLock(std::string_view) override { return run_lock_.Take(); }
  void ReleaseRunLock() override { run_lock_.Release(); }
  bool RunLockHeld(std::string_view) override { return RunLock::HeldByARun(); }
  // In files.cpp: the lock of the headers' folder, on the first listing.
  RunLockOutcome TakeFolderLock(std::string_view full_name) override;
  bool FolderLockHeld(std::string_view full_name) override;

  CalendarDate Today() override;

  // Whether the console reads the VT sequences itself (false when redirected).
  [[nodiscard]] bool VirtualTerminal() const { return virtual_terminal_; }

  // For a program that writes UTF-8 through the C library's standard streams rather than
  // through this platform: the streams pass their bytes as they are (no CR put before each
  // LF, no end of input at a Ctrl-Z), and a console shows them as UTF-8 until the platform
  // ends or a Ctrl-C or Ctrl-Break ends the program.
  void UseUtf8StandardStreams();

  // What the system calls, on a thread of its own, for a Ctrl-C, a Ctrl-Break or a close of
  // the console (one of CTRL_C_EVENT, CTRL_BREAK_EVENT, CTRL_CLOSE_EVENT); public so that a
  // test may call it as the system would.
  static int __stdcall OnConsoleControl(unsigned long event);

 private:
  // Makes the file new where none was found; one that is there by then is opened as it is.
  OpenResult MakeNew(std::string_view full_name);
  struct OpenHandle {
    void* system = nullptr;  // the system's handle; nullptr for a free slot
    bool character_device = false;
    bool writing = false;  // open for writing: a Ctrl-C or a close of the console waits for it
  };
  Handle KeepHandle(void* system, bool character_device, bool writing);
  [[nodiscard]] void* SystemHandle(Handle handle) const;
  std::vector<OpenHandle> handles_;  // by handle
  std::string current_directory_;    // as CurrentDirectory last gave it
  void* input_ = nullptr;
  void* output_ = nullptr;
  bool input_console_ = false;
  bool output_console_ = false;
  bool virtual_terminal_ = false;
  std::uint32_t saved_output_mode_ = 0;
  std::uint32_t saved_code_page_ = 0;  // the console's output code page, when it was changed
  VtTerminalControls vt_controls_;
  std::unique_ptr<ConsoleApiScreen> screen_;  // a console drawn on through the console API
  RunLock run_lock_;
};

}  // namespace zul
