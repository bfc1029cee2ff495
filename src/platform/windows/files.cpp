// The Windows platform's files: the handles it keeps, and the opening, reading, writing,
// cutting and closing of files through them.

#include <windows.h>

#include <algorithm>
#include <limits>
#include <new>
#include <string>
#include <utility>

#include "platform/windows/console_control.h"
#include "platform/windows/errors.h"
#include "platform/windows/names.h"
#include "platform/windows/platform.h"

namespace zul {

Handle WindowsPlatform::KeepHandle(void* system, bool character_device, bool writing) {
  auto free = std::find_if(handles_.begin(), handles_.end(),
                           [](const OpenHandle& open) { return open.system == nullptr; });
  if (free == handles_.end()) {
    try {
      free = handles_.insert(handles_.end(), OpenHandle{});
    } catch (const std::bad_alloc&) {
      CloseHandle(system);  // not kept: no one would give it back
      throw;
    }
  }
  if (writing) console_control::Hold();
  *free = OpenHandle{system, character_device, writing};
  return static_cast<Handle>(free - handles_.begin());
}

void* WindowsPlatform::SystemHandle(Handle handle) const {
  const auto index = static_cast<std::size_t>(handle);
  return handle >= 0 && index < handles_.size() ? handles_[index].system : nullptr;
}

OpenResult WindowsPlatform::OpenExisting(std::string_view full_name, Access access) {
  const auto name = SystemName(full_name);
  if (!name) return OpenResult::Refused(Refusal(OsError::kBadName, ERROR_INVALID_NAME));
  // Others may read a file this program reads or writes; none may write one it writes.
  const DWORD share =
      access == Access::kRead ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
  HANDLE file = CreateFileW(name->c_str(), access == Access::kRead ? GENERIC_READ : GENERIC_WRITE,
                            share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A name on a drive that is not there has no folder to be missing from.
    if (error == ERROR_FILE_NOT_FOUND && !DriveExists(full_name)) {
      return OpenResult::Refused(Refusal(OsError::kPathMissing, ERROR_PATH_NOT_FOUND));
    }
    if (error == ERROR_ACCESS_DENIED) {
      const DWORD attributes = GetFileAttributesW(name->c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return OpenResult::Refused(Refusal(OsError::kIsDirectory, error));
      }
    }
    return OpenResult::Refused(Refusal(error));
  }
  const DWORD type = GetFileType(file);
  if (type == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(file, &information) == 0) {
      const OsStatus error = Refusal(GetLastError());
      CloseHandle(file);
      return OpenResult::Refused(error);
    }
    // The read-only attribute refuses every writer, whatever else the system would allow
    // (an emulation may let a privileged user write such a file).
    if (access == Access::kWrite && (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      CloseHandle(file);
      return OpenResult::Refused(Refusal(OsError::kAccessDenied, ERROR_ACCESS_DENIED));
    }
  }
  OpenResult opened{KeepHandle(file, type == FILE_TYPE_CHAR, access == Access::kWrite),
                    OsError::kNone};
  opened.device = type == FILE_TYPE_CHAR;
  return opened;
}

OpenResult WindowsPlatform::OpenForWriting(std::string_view full_name) {
  // Held from before the file is made or opened: an event that comes while it is made finds
  // it whole at its close, or, should the opening fail, not there or untouched. The open file
  // holds on its own until its close.
  struct OpeningHold {
    OpeningHold() { console_control::Hold(); }
    ~OpeningHold() { console_control::Release(); }
    OpeningHold(const OpeningHold&) = delete;
    OpeningHold& operator=(const OpeningHold&) = delete;
  } hold;
  OpenResult opened = OpenExisting(full_name, Access::kWrite);
  if (opened.error != OsError::kFileMissing) return opened;
  return MakeNew(full_name);
}

OpenResult WindowsPlatform::MakeNew(std::string_view full_name) {
  const auto name = SystemName(full_name);
  if (!name) return OpenResult::Refused(Refusal(OsError::kBadName, ERROR_INVALID_NAME));
  HANDLE file = CreateFileW(name->c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    switch (const DWORD error = GetLastError()) {
      case ERROR_FILE_EXISTS:  // made by someone else since: use it as it is
      case ERROR_ALREADY_EXISTS:
        return OpenExisting(full_name, Access::kWrite);
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL:
        return OpenResult::Refused(Refusal(OsError::kNoDirectoryEntry, error));
      case ERROR_FILE_NOT_FOUND:
        return OpenResult::Refused(Refusal(OsError::kPathMissing, error));
      default:
        return OpenResult::Refused(Refusal(error));
    }
  }
  const bool device = GetFileType(file) == FILE_TYPE_CHAR;
  OpenResult created{KeepHandle(file, device, true), OsError::kNone};
  created.made = true;
  created.device = device;
  return created;
}

IoResult WindowsPlatform::Read(Handle handle, std::span<std::byte> into) {
  HANDLE file = SystemHandle(handle);
  if (file == nullptr) return IoResult::Refused(Refusal(ERROR_INVALID_HANDLE));
  const auto wanted =
      static_cast<DWORD>(std::min<std::size_t>(into.size(), std::numeric_limits<DWORD>::max()));
  DWORD got = 0;
  if (ReadFile(file, into.data(), wanted, &got, nullptr) == 0) {
    const DWORD error = GetLastError();
    // A pipe whose writer has gone, like a file, has simply ended.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {0, OsError::kNone};
    return IoResult::Refused(Refusal(error));
  }
  return {got, OsError::kNone};
}

IoResult WindowsPlatform::Write(Handle handle, std::span<const std::byte> bytes) {
  HANDLE file = SystemHandle(handle);
  if (file == nullptr) return IoResult::Refused(Refusal(ERROR_INVALID_HANDLE));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto asked = static_cast<DWORD>(
        std::min<std::size_t>(bytes.size() - done, std::numeric_limits<DWORD>::max()));
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data() + done, asked, &written, nullptr);
    done += written;
    if (ok == 0) return IoResult::Refused(Refusal(GetLastError()), done);
    if (written == 0) return IoResult::Refused(Refusal(ERROR_DISK_FULL), done);
  }
  return {done, OsError::kNone};
}

OsStatus WindowsPlatform::Truncate(Handle handle) {
  HANDLE file = SystemHandle(handle);
  if (file == nullptr) return Refusal(ERROR_INVALID_HANDLE);
  // Only a disk file has an end to move; a device or a pipe has nothing to cut.
  if (GetFileType(file) != FILE_TYPE_DISK) return {};
  if (SetEndOfFile(file) == 0) return Refusal(GetLastError());
  return {};
}

OsStatus WindowsPlatform::Close(Handle handle) {
  HANDLE file = SystemHandle(handle);
  if (file == nullptr) return Refusal(ERROR_INVALID_HANDLE);
  const bool writing = handles_[static_cast<std::size_t>(handle)].writing;
  handles_[static_cast<std::size_t>(handle)] = OpenHandle{};
  const BOOL closed = CloseHandle(file);
  const DWORD reason = GetLastError();
  // The file is whole: a Ctrl-C held meanwhile ends the program now.
  if (writing) console_control::Release();
  if (closed == 0) return Refusal(reason);
  return {};
}

std::string WindowsPlatform::Reason(SystemCode code) { return SystemErrorText(code); }

CalendarDate WindowsPlatform::Today() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return {local.wYear, local.wMonth, local.wDay};
}

RunLockOutcome WindowsPlatform::TakeFolderLock(std::string_view full_name) {
  const std::optional<std::wstring> name = SystemName(full_name);
  if (!name) return RunLockOutcome::kNotThere;
  return run_lock_.TakeListing(*name);
}

bool WindowsPlatform::FolderLockHeld(std::string_view full_name) {
  const std::optional<std::wstring> name = SystemName(full_name);
  return name && RunLock::HeldOnListing(*name);
}

}  // namespace zul
