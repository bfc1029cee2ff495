// The Windows platform's names: a full name as the system takes it, where a name leads, the
// drives and their current directories.

#include "platform/windows/names.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/host_names.h"
#include "platform/windows/code_page.h"
#include "platform/windows/errors.h"
#include "platform/windows/platform.h"

namespace zul {

// Names, and the bytes shown on the console, are code page 437 whatever the system's code
// pages are: a name is the same file on every machine.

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

NameResolution WindowsPlatform::Locate(std::string_view full_name) {
  const auto name = SystemName(full_name);
  if (!name) return {{}, OsError::kBadName, ERROR_INVALID_NAME};
  DWORD error = 0;
  if (const auto attributes = AttributesOf(*name, error)) {
    const bool folder = (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder)
      return {CodePage437Of(FinalName(*name)), OsError::kIsDirectory, ERROR_ACCESS_DENIED};
    return {CodePage437Of(FinalName(*name)), OsError::kNone};
  }
  // Up the path to the folders that are there: the file's own folder when only it is missing.
  const std::size_t last = name->find_last_of(L"\\/");
  std::wstring folder = *name;
  bool own_folder = true;
  while (true) {
    const std::size_t separator = folder.find_last_of(L"\\/");
    if (separator == std::wstring::npos || separator < 2) {
      return {{}, FromSystemError(error), error};
    }
    folder.resize(separator == 2 ? 3 : separator);
    DWORD ignored = 0;
    const auto attributes = AttributesOf(folder, ignored);
    if (attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) break;
    own_folder = false;
    if (folder.size() <= 3) return {{}, OsError::kPathMissing, ERROR_PATH_NOT_FOUND};
  }
  if (own_folder && last != std::wstring::npos) {
    return {CodePage437Of(*name), OsError::kFileMissing, ERROR_FILE_NOT_FOUND};
  }
  return {CodePage437Of(FinalName(folder)), OsError::kPathMissing, ERROR_PATH_NOT_FOUND};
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
  if (error) return {false, error};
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

}  // namespace zul
