/*
 * Turns a Windows error number into the program's own OsError through one switch, and into words
 * through the system's message table. The two functions share no state and do not call each other.
 * Both take the number as an argument and never ask GetLastError, so a caller has to fetch it
 * before another system call replaces it.
 */
#include "platform/windows/errors.h"

#include <windows.h>

#include <string_view>

#include "platform/windows/code_page.h"

namespace zul {

OsError FromSystemError(std::uint32_t error) {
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
    case ERROR_NO_SYSTEM_RESOURCES:
      return OsError::kNoHandle;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return OsError::kNoMemory;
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
    // Zero has no case of its own and lands here too, so a number from a call that succeeded would
    // read as a refusal.
    default:  // ERROR_ACCESS_DENIED and whatever else refuses the file
      return OsError::kAccessDenied;
  }
}

std::string SystemErrorText(std::uint32_t error) {
  if (error == 0) return {};
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system makes the buffer and stores its address in `text`, hence the
  // cast of a pointer to a pointer. IGNORE_INSERTS leaves marks such as %1 as they stand, since no
  // arguments are passed to fill them.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (n == 0 || text == nullptr) return "Windows error " + std::to_string(error);
  std::wstring_view words(text, n);
  // The system ends its words as a sentence with a line end; a notice has its own.
  while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' ||
                            words.back() == L' ' || words.back() == L'.')) {
    // "Access is denied.\r\n" loses its last three characters, one a round.
    words.remove_suffix(1);
  }
  // `words` only views the system's buffer, so the bytes are made before LocalFree gives it back.
  std::string bytes = CodePage437Of(words);
  LocalFree(text);
  return bytes;
}

}  // namespace zul
