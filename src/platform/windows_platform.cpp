#include "platform/windows_platform.h"

#include <windows.h>

#include "platform/console_api_screen.h"
#include "platform/host_names.h"
#include "platform/windows_code_page.h"
// The C library's own: the mode of its standard streams.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <string>
#include <system_error>
#include <utility>

namespace zul {
namespace {

// Names, and the bytes shown on the console, are code page 437 whatever the system's code
// pages are: a name is the same file on every machine.

// What a Ctrl-C or Ctrl-Break must still put right before the default handling ends the
// program: the console's modes, its output code page and its scroll region. Kept where the
// handler, which runs on a thread of its own, can reach it.
struct ControlRestore {
  HANDLE output = nullptr;
  std::atomic<bool> output_mode_saved{false};
  DWORD output_mode = 0;
  std::atomic<UINT> code_page{0};  // 0: left as it was
  HANDLE input = nullptr;
  std::atomic<bool> input_mode_saved{false};
  DWORD input_mode = 0;
  wchar_t bytes[64] = {};
  std::atomic<std::size_t> length{0};
};
ControlRestore control_restore;

// While a file is open for writing it may be cut and not yet written: a Ctrl-C, a
// Ctrl-Break or a close of the console then waits for its close, and the program thread ends
// the program there as the system would have. The handler runs on a thread of its own.
std::atomic<int> control_holders{0};
std::atomic<bool> control_held{false};  // an event waits (CTRL_C_EVENT is 0)
std::atomic<bool> control_ending{false};

void GiveConsoleBack() {
  if (control_restore.input_mode_saved) {
    SetConsoleMode(control_restore.input, control_restore.input_mode);
  }
  if (const std::size_t length = control_restore.length; length > 0) {
    DWORD written = 0;
    WriteConsoleW(control_restore.output, control_restore.bytes, static_cast<DWORD>(length),
                  &written, nullptr);
  }
  if (control_restore.output_mode_saved) {
    SetConsoleMode(control_restore.output, control_restore.output_mode);
  }
  if (const UINT code_page = control_restore.code_page; code_page != 0) {
    SetConsoleOutputCP(code_page);
  }
}

void HoldControls() {
  // The program is being ended: no file is begun that the end would leave cut.
  while (control_ending.load()) Sleep(INFINITE);
  control_holders.fetch_add(1);
}

void ReleaseControls() {
  if (control_holders.fetch_sub(1) != 1 || !control_held.load()) return;
  control_ending.store(true);
  GiveConsoleBack();
  ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

BOOL WINAPI RestoreOnControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
    control_held.store(true);
    if (control_holders.load() > 0) {
      // The program thread ends the program once the file is closed.
      Sleep(INFINITE);
    }
    control_ending.store(true);
    GiveConsoleBack();
  }
  return FALSE;  // the system's own handling ends the program
}

OsError FromWindowsError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return OsError::kFileMissing;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
      return OsError::kPathMissing;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return OsError::kBadName;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
      return OsError::kNoHandle;
    case ERROR_CANNOT_MAKE:
      return OsError::kNoDirectoryEntry;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return OsError::kNoSpace;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_SHARING_BUFFER_EXCEEDED:
    case ERROR_DRIVE_LOCKED:
    case ERROR_USER_MAPPED_FILE:
      return OsError::kSharingViolation;
    // The device failures, which the system numbers as DOS did its critical errors.
    case ERROR_WRITE_PROTECT:
      return OsError::kWriteProtected;
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
      return OsError::kUnknownUnit;
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE:
    case ERROR_DEVICE_NOT_CONNECTED:
      return OsError::kNotReady;
    case ERROR_NOT_DOS_DISK:
    case ERROR_WRONG_DISK:
    case ERROR_UNRECOGNIZED_MEDIA:
    case ERROR_UNRECOGNIZED_VOLUME:
      return OsError::kUnknownMedia;
    case ERROR_WRITE_FAULT:
      return OsError::kWriteFault;
    case ERROR_OUT_OF_PAPER:
      return OsError::kOutOfPaper;
    case ERROR_BAD_COMMAND:
    case ERROR_CRC:
    case ERROR_BAD_LENGTH:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return OsError::kIo;
    default:  // ERROR_ACCESS_DENIED and whatever else refuses the file
      return OsError::kAccessDenied;
  }
}

// The text in code page 437, "?" where a character has no byte there.
std::string CodePage437Of(std::wstring_view wide) {
  bool lossless = true;
  return CodePage437FromWide(wide, lossless);
}

// The full name as the wide API takes it, or nothing when the system cannot hold it: a "?"
// or "*" is never part of a Windows name, and stands where a character of the current
// directory had no byte in code page 437. A name too long for the usual API goes through
// its long form, which takes the name as it is: the name rules have resolved "." and "..".
std::optional<std::wstring> SystemName(std::string_view full_name) {
  if (full_name.find_first_of("?*") != std::string_view::npos) return std::nullopt;
  std::wstring wide = WideFromCodePage437(full_name);
  if (wide.size() >= MAX_PATH - 12) {
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    wide.insert(0, L"\\\\?\\");
  }
  return wide;
}

// Whether the drive of a full name ("X:...") is one the system has.
bool DriveExists(std::string_view full_name) {
  if (full_name.size() < 2 || full_name[1] != ':') return true;
  const wchar_t root[] = {static_cast<wchar_t>(static_cast<unsigned char>(full_name[0])), L':',
                          L'\\', L'\0'};
  return GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR;
}

bool IsModifierKey(WORD key) {
  switch (key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return true;
    default:
      return false;
  }
}

}  // namespace

WindowsPlatform::WindowsPlatform(ConsoleDrive drive) {
  input_ = GetStdHandle(STD_INPUT_HANDLE);
  output_ = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  input_console_ =
      input_ != nullptr && input_ != INVALID_HANDLE_VALUE && GetConsoleMode(input_, &mode) != 0;
  output_console_ =
      output_ != nullptr && output_ != INVALID_HANDLE_VALUE && GetConsoleMode(output_, &mode) != 0;
  if (output_console_) {
    saved_output_mode_ = mode;
    control_restore.output = output_;
    control_restore.output_mode = mode;
    control_restore.output_mode_saved = true;
    virtual_terminal_ = drive == ConsoleDrive::kVirtualTerminal &&
                        SetConsoleMode(output_, mode | ENABLE_PROCESSED_OUTPUT |
                                                    ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    if (!virtual_terminal_) screen_ = std::make_unique<ConsoleApiScreen>(output_);
  }
  control_restore.input = input_;
  SetConsoleCtrlHandler(RestoreOnControl, TRUE);
}

int __stdcall WindowsPlatform::OnConsoleControl(unsigned long event) {
  return RestoreOnControl(event);
}

WindowsPlatform::~WindowsPlatform() {
  for (const OpenHandle& open : handles_) {
    if (open.system != nullptr) CloseHandle(open.system);
  }
  if (output_console_) {
    SetConsoleMode(output_, saved_output_mode_);
    control_restore.output_mode_saved = false;
  }
  if (saved_code_page_ != 0) {
    SetConsoleOutputCP(saved_code_page_);
    control_restore.code_page = 0;
  }
  SetConsoleCtrlHandler(RestoreOnControl, FALSE);
}

void WindowsPlatform::UseUtf8StandardStreams() {
  (void)_setmode(_fileno(stdin), _O_BINARY);
  (void)_setmode(_fileno(stdout), _O_BINARY);
  (void)_setmode(_fileno(stderr), _O_BINARY);
  if (!output_console_ || saved_code_page_ != 0) return;
  const UINT code_page = GetConsoleOutputCP();
  if (code_page == CP_UTF8 || code_page == 0 || SetConsoleOutputCP(CP_UTF8) == 0) return;
  saved_code_page_ = code_page;
  control_restore.code_page = code_page;
}

Handle WindowsPlatform::Opened(void* system, bool character_device, bool writing) {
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
  if (writing) HoldControls();
  *free = OpenHandle{system, character_device, writing};
  return static_cast<Handle>(free - handles_.begin());
}

void* WindowsPlatform::SystemHandle(Handle handle) const {
  const auto index = static_cast<std::size_t>(handle);
  return handle >= 0 && index < handles_.size() ? handles_[index].system : nullptr;
}

OpenResult WindowsPlatform::Opening(std::string_view full_name, Access access) {
  const auto name = SystemName(full_name);
  if (!name) return {-1, Refuse(OsError::kBadName, ERROR_INVALID_NAME)};
  // Others may read a file this program reads or writes; none may write one it writes.
  const DWORD share =
      access == Access::kRead ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
  HANDLE file = CreateFileW(name->c_str(), access == Access::kRead ? GENERIC_READ : GENERIC_WRITE,
                            share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A name on a drive that is not there has no folder to be missing from.
    if (error == ERROR_FILE_NOT_FOUND && !DriveExists(full_name)) {
      return {-1, Refuse(OsError::kPathMissing, ERROR_PATH_NOT_FOUND)};
    }
    if (error == ERROR_ACCESS_DENIED) {
      const DWORD attributes = GetFileAttributesW(name->c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {-1, Refuse(OsError::kIsDirectory, error)};
      }
    }
    return {-1, Refuse(error)};
  }
  const DWORD type = GetFileType(file);
  if (type == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(file, &information) == 0) {
      const OsError error = Refuse(GetLastError());
      CloseHandle(file);
      return {-1, error};
    }
    // The read-only attribute refuses every writer, whatever else the system would allow
    // (an emulation may let a privileged user write such a file).
    if (access == Access::kWrite && (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      CloseHandle(file);
      return {-1, Refuse(OsError::kAccessDenied, ERROR_ACCESS_DENIED)};
    }
  }
  return {Opened(file, type == FILE_TYPE_CHAR, access == Access::kWrite), OsError::kNone};
}

OpenResult WindowsPlatform::OpenExisting(std::string_view full_name, Access access) {
  return Told(Opening(full_name, access));
}

OpenResult WindowsPlatform::OpenForWriting(std::string_view full_name) {
  // Held from before the file is made or opened: an event that comes while it is made finds
  // it whole at its close, or, should the opening fail, not there or untouched. The open file
  // holds on its own until its close.
  struct OpeningHold {
    OpeningHold() { HoldControls(); }
    ~OpeningHold() { ReleaseControls(); }
    OpeningHold(const OpeningHold&) = delete;
    OpeningHold& operator=(const OpeningHold&) = delete;
  } hold;
  OpenResult opened = Opening(full_name, Access::kWrite);
  if (opened.error != OsError::kFileMissing) return Told(std::move(opened));
  return Told(MakeNew(full_name));
}

IoResult WindowsPlatform::Read(Handle handle, std::span<std::byte> into) {
  return Told(Reading(handle, into));
}

IoResult WindowsPlatform::Write(Handle handle, std::span<const std::byte> bytes) {
  return Told(Writing(handle, bytes));
}

OsStatus WindowsPlatform::Truncate(Handle handle) { return Told(OsStatus{Cutting(handle)}); }

OsStatus WindowsPlatform::Close(Handle handle) { return Told(OsStatus{Closing(handle)}); }

NameResolution WindowsPlatform::Locate(std::string_view full_name) {
  return Told(Locating(full_name));
}

OpenResult WindowsPlatform::MakeNew(std::string_view full_name) {
  const auto name = SystemName(full_name);
  if (!name) return {-1, Refuse(OsError::kBadName, ERROR_INVALID_NAME)};
  HANDLE file = CreateFileW(name->c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    switch (const DWORD error = GetLastError()) {
      case ERROR_FILE_EXISTS:  // made by someone else since: use it as it is
      case ERROR_ALREADY_EXISTS:
        return Opening(full_name, Access::kWrite);
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL:
        return {-1, Refuse(OsError::kNoDirectoryEntry, error)};
      case ERROR_FILE_NOT_FOUND:
        return {-1, Refuse(OsError::kPathMissing, error)};
      default:
        return {-1, Refuse(error)};
    }
  }
  OpenResult created{Opened(file, GetFileType(file) == FILE_TYPE_CHAR, true), OsError::kNone};
  created.made = true;
  return created;
}

IoResult WindowsPlatform::Reading(Handle handle, std::span<std::byte> into) {
  HANDLE file = SystemHandle(handle);
  if (file == nullptr) return {0, Refuse(ERROR_INVALID_HANDLE)};
  const auto wanted =
      static_cast<DWORD>(std::min<std::size_t>(into.size(), std::numeric_limits<DWORD>::max()));
  DWORD got = 0;
  if (ReadFile(file, into.data(), wanted, &got, nullptr) == 0) {
    const DWORD error = GetLastError();
    // A pipe whose writer has gone, like a file, has simply ended.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return {0, OsError::kNone};
    return {0, Refuse(error)};
  }
  return {got, OsError::kNone};
}

IoResult WindowsPlatform::Writing(Handle handle, std::span<const std::byte> bytes) {
  HANDLE file = SystemHandle(handle);
  if (file == nullptr) return {0, Refuse(ERROR_INVALID_HANDLE)};
  std::size_t done = 0;
  while (done < bytes.size()) {
    const auto asked = static_cast<DWORD>(
        std::min<std::size_t>(bytes.size() - done, std::numeric_limits<DWORD>::max()));
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data() + done, asked, &written, nullptr);
    done += written;
    if (ok == 0) return {done, Refuse(GetLastError())};
    if (written == 0) return {done, Refuse(ERROR_DISK_FULL)};
  }
  return {done, OsError::kNone};
}

OsError WindowsPlatform::Cutting(Handle handle) {
  HANDLE file = SystemHandle(handle);
  if (file == nullptr) return Refuse(ERROR_INVALID_HANDLE);
  // Only a disk file has an end to move; a device or a pipe has nothing to cut.
  if (GetFileType(file) != FILE_TYPE_DISK) return OsError::kNone;
  if (SetEndOfFile(file) == 0) return Refuse(GetLastError());
  return OsError::kNone;
}

OsError WindowsPlatform::Closing(Handle handle) {
  HANDLE file = SystemHandle(handle);
  if (file == nullptr) return Refuse(ERROR_INVALID_HANDLE);
  const bool writing = handles_[static_cast<std::size_t>(handle)].writing;
  handles_[static_cast<std::size_t>(handle)] = OpenHandle{};
  const BOOL closed = CloseHandle(file);
  const DWORD reason = GetLastError();
  // The file is whole: a Ctrl-C held meanwhile ends the program now.
  if (writing) ReleaseControls();
  if (closed == 0) return Refuse(reason);
  return OsError::kNone;
}

OsError WindowsPlatform::Refuse(std::uint32_t system_error) {
  return Refuse(FromWindowsError(system_error), system_error);
}

OsError WindowsPlatform::Refuse(OsError error, std::uint32_t system_error) {
  last_error_ = system_error;
  return error;
}

std::string WindowsPlatform::Reason(std::uint32_t error) {
  if (error == 0) return {};
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0 || text == nullptr) return "Windows error " + std::to_string(error);
  std::wstring_view words(text, n);
  // The system ends its words as a sentence with a line end; a notice has its own.
  while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' ||
                            words.back() == L' ' || words.back() == L'.')) {
    words.remove_suffix(1);
  }
  std::string bytes = CodePage437Of(words);
  LocalFree(text);
  return bytes;
}

namespace {

// The attributes of the system name, or nothing with the system's error.
std::optional<DWORD> AttributesOf(const std::wstring& name, DWORD& error) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = GetLastError();
    return std::nullopt;
  }
  return attributes;
}

// The system's full form of a name that is there, with its letters as the disk keeps them.
std::wstring FinalName(const std::wstring& name) {
  HANDLE found =
      CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (found == INVALID_HANDLE_VALUE) return name;
  std::wstring path(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(found, path.data(), static_cast<DWORD>(path.size()), 0);
  if (n >= path.size()) {
    path.assign(n + 1, L'\0');
    n = GetFinalPathNameByHandleW(found, path.data(), static_cast<DWORD>(path.size()), 0);
  }
  CloseHandle(found);
  if (n == 0 || n >= path.size()) return name;
  path.resize(n);
  if (path.rfind(L"\\\\?\\", 0) == 0) path.erase(0, 4);
  return path;
}

}  // namespace

NameResolution WindowsPlatform::Locating(std::string_view full_name) {
  const auto name = SystemName(full_name);
  if (!name) return {{}, Refuse(OsError::kBadName, ERROR_INVALID_NAME)};
  DWORD error = 0;
  if (const auto attributes = AttributesOf(*name, error)) {
    const bool folder = (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return {CodePage437Of(FinalName(*name)),
            folder ? Refuse(OsError::kIsDirectory, ERROR_ACCESS_DENIED) : OsError::kNone};
  }
  // Up the path to the folders that are there: the file's own folder when only it is missing.
  const std::size_t last = name->find_last_of(L"\\/");
  std::wstring folder = *name;
  bool own_folder = true;
  while (true) {
    const std::size_t separator = folder.find_last_of(L"\\/");
    if (separator == std::wstring::npos || separator < 2) return {{}, Refuse(error)};
    folder.resize(separator == 2 ? 3 : separator);
    DWORD ignored = 0;
    const auto attributes = AttributesOf(folder, ignored);
    if (attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) break;
    own_folder = false;
    if (folder.size() <= 3) return {{}, Refuse(OsError::kPathMissing, ERROR_PATH_NOT_FOUND)};
  }
  if (own_folder && last != std::wstring::npos) {
    return {CodePage437Of(*name), Refuse(OsError::kFileMissing, ERROR_FILE_NOT_FOUND)};
  }
  return {CodePage437Of(FinalName(folder)), Refuse(OsError::kPathMissing, ERROR_PATH_NOT_FOUND)};
}

FileProbe WindowsPlatform::Probe(std::string_view full_name) {
  FileProbe probe;
  probe.found = Locate(full_name);
  if (probe.found.error == OsError::kIsDirectory) {
    probe.kind = FileKind::kDirectory;
    probe.read_refusal = probe.write_refusal = OsError::kIsDirectory;
    probe.read_reason = probe.write_reason = probe.found.reason;
    return probe;
  }
  if (probe.found.error != OsError::kNone) {
    probe.kind = FileKind::kMissing;
    probe.read_reason = probe.write_reason = probe.found.reason;  // why the lookup failed
    return probe;
  }
  const auto name = SystemName(full_name);
  if (!name) return probe;
  HANDLE file =
      CreateFileW(name->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return probe;  // what it is stays unknown
  const DWORD type = GetFileType(file);
  probe.kind = type == FILE_TYPE_DISK   ? FileKind::kDisk
               : type == FILE_TYPE_CHAR ? FileKind::kCharacterDevice
                                        : FileKind::kOther;
  BY_HANDLE_FILE_INFORMATION information{};
  if (type == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) != 0) {
    const auto index =
        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    probe.identity = std::to_string(information.dwVolumeSerialNumber) + ":" + std::to_string(index);
    probe.size = static_cast<std::int64_t>((std::uint64_t{information.nFileSizeHigh} << 32) |
                                           information.nFileSizeLow);
    DWORD volume_flags = 0;
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      // The read-only attribute refuses every writer, as an opening for writing holds it.
      probe.write_refusal = Refuse(OsError::kAccessDenied, ERROR_ACCESS_DENIED);
      probe.write_reason = Reason(ERROR_ACCESS_DENIED);
    } else if (GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &volume_flags,
                                             nullptr, 0) != 0 &&
               (volume_flags & FILE_READ_ONLY_VOLUME) != 0) {
      probe.write_refusal = Refuse(OsError::kWriteProtected, ERROR_WRITE_PROTECT);
      probe.write_reason = Reason(ERROR_WRITE_PROTECT);
    }
  }
  CloseHandle(file);
  return probe;
}

bool WindowsPlatform::IsCharacterDevice(Handle handle) {
  const auto index = static_cast<std::size_t>(handle);
  return handle >= 0 && index < handles_.size() && handles_[index].character_device;
}

namespace {

// The process's current directory in full, as the system gives it.
std::wstring ProcessDirectory() {
  std::wstring path(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(n);
  }
}

char Upper(wchar_t c) {
  return c >= L'a' && c <= L'z' ? static_cast<char>(c - L'a' + 'A') : static_cast<char>(c);
}

bool HasDrive(std::wstring_view path) {
  return path.size() >= 2 && path[1] == L':' &&
         ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

}  // namespace

char WindowsPlatform::CurrentDrive() {
  // A current directory on no drive (a network share's path) has no name of the program's
  // form: "?" makes every name under it a bad one.
  const std::wstring directory = ProcessDirectory();
  return HasDrive(directory) ? Upper(directory[0]) : '?';
}

FolderChange WindowsPlatform::ChangeWorkingFolder(std::string_view folder) {
  // Through the wide-character name, whatever the code pages; nothing is kept of the old
  // folder, as every CurrentDrive and CurrentDirectory asks the system.
  std::error_code error;
  std::filesystem::current_path(HostPath(folder), error);
  if (error) return {false, error.message()};
  return {true, {}};
}

std::optional<std::string_view> WindowsPlatform::CurrentDirectory(char drive) {
  if (drive == '?') return std::string_view();
  if (drive < 'A' || drive > 'Z') return std::nullopt;
  std::wstring path;
  const std::wstring process = ProcessDirectory();
  if (HasDrive(process) && Upper(process[0]) == drive) {
    path = process;
  } else {
    const wchar_t root[] = {static_cast<wchar_t>(drive), L':', L'\\', L'\0'};
    const UINT type = GetDriveTypeW(root);
    if (type == DRIVE_NO_ROOT_DIR || type == DRIVE_UNKNOWN) return std::nullopt;
    // The system keeps each drive's own current directory, the root until one is set.
    const wchar_t bare[] = {static_cast<wchar_t>(drive), L':', L'\0'};
    path.assign(MAX_PATH, L'\0');
    DWORD n = GetFullPathNameW(bare, static_cast<DWORD>(path.size()), path.data(), nullptr);
    if (n >= path.size()) {
      path.assign(n, L'\0');
      n = GetFullPathNameW(bare, static_cast<DWORD>(path.size()), path.data(), nullptr);
    }
    if (n == 0 || n >= path.size()) return std::nullopt;
    path.resize(n);
  }
  // "X:\" and the components, without the drive and its root separator.
  std::wstring_view components(path);
  components.remove_prefix(std::min<std::size_t>(components.size(), 3));
  while (!components.empty() && components.back() == L'\\') components.remove_suffix(1);
  // A character that code page 437 lacks stays a "?", which no opening takes.
  current_directory_ = CodePage437Of(components);
  return current_directory_;
}

bool WindowsPlatform::StandardInputIsTerminal() { return input_console_; }

bool WindowsPlatform::StandardOutputIsTerminal() { return output_console_; }

void WindowsPlatform::WriteStandardOutput(std::string_view bytes) {
  if (bytes.empty()) return;
  if (screen_) {
    screen_->Write(bytes);
    return;
  }
  if (output_console_) {
    const std::wstring wide = WideFromCodePage437(bytes);
    std::wstring_view rest(wide);
    while (!rest.empty()) {
      DWORD written = 0;
      const auto n = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 16384));
      if (WriteConsoleW(output_, rest.data(), n, &written, nullptr) == 0 || written == 0) return;
      rest.remove_prefix(written);
    }
    return;
  }
  // The console is for the person watching: a closed or full standard output loses only
  // what they would have seen, never a file.
  if (output_ == nullptr || output_ == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto n = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (WriteFile(output_, bytes.data(), n, &written, nullptr) == 0 || written == 0) return;
    bytes.remove_prefix(written);
  }
}

void WindowsPlatform::WriteStandardError(std::string_view bytes) {
  HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  if (errors == nullptr || errors == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    DWORD written = 0;
    const auto n = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (WriteFile(errors, bytes.data(), n, &written, nullptr) == 0 || written == 0) return;
    bytes.remove_prefix(written);
  }
}

TerminalSize WindowsPlatform::TerminalDimensions() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!output_console_ || GetConsoleScreenBufferInfo(output_, &info) == 0) return {};
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (columns <= 0 || rows <= 0) return {};
  return {columns, rows};
}

void WindowsPlatform::PauseBriefly() { Sleep(200); }

void WindowsPlatform::WaitForKey() {
  DWORD saved = 0;
  if (!input_console_ || GetConsoleMode(input_, &saved) == 0) return;
  control_restore.input_mode = saved;
  control_restore.input_mode_saved = true;
  // No line editing, no echo, and Ctrl-C read as a key like any other.
  SetConsoleMode(input_, 0);
  FlushConsoleInputBuffer(input_);  // the keys typed before the prompt do not answer it
  while (true) {
    INPUT_RECORD record{};
    DWORD n = 0;
    if (ReadConsoleInputW(input_, &record, 1, &n) == 0 || n == 0) break;
    if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown != 0 &&
        !IsModifierKey(record.Event.KeyEvent.wVirtualKeyCode)) {
      break;
    }
  }
  SetConsoleMode(input_, saved);
  control_restore.input_mode_saved = false;
}

void WindowsPlatform::SetSignalRestore(std::string_view bytes) {
  control_restore.length = 0;
  // A console drawn on through the API has no scroll region of its own to put back.
  if (screen_ || !output_console_) return;
  const std::wstring wide = WideFromCodePage437(bytes);
  const std::size_t n = std::min(wide.size(), std::size(control_restore.bytes));
  std::copy_n(wide.begin(), n, control_restore.bytes);
  control_restore.length = n;
}

CalendarDate WindowsPlatform::Today() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return {local.wYear, local.wMonth, local.wDay};
}

}  // namespace zul
