/*
 * Finds out what a name leads to and whether a write would be refused, leaving the file's contents
 * alone. Locate goes first: a folder or a failed lookup is answered from its result, and only a
 * name it found is opened for its type, identity, size and write refusal.
 */
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/windows/names.h"
#include "platform/windows/platform.h"

namespace zul {

FileProbe WindowsPlatform::Probe(std::string_view full_name) {
  FileProbe probe;
  probe.found = Locate(full_name);
  if (probe.found.error == OsError::kIsDirectory) {
    probe.kind = FileKind::kDirectory;
    probe.read_refusal = probe.write_refusal = OsError::kIsDirectory;
    probe.read_code = probe.write_code = probe.found.code;
    return probe;
  }
  // A bad name or a missing folder also ends as kMissing; `found.error` still tells them apart.
  if (probe.found.error != OsError::kNone) {
    probe.kind = FileKind::kMissing;
    probe.read_code = probe.write_code = probe.found.code;  // why the lookup failed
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
  // If this query fails, the kind stays kDisk, with identity, size and write refusal as they were.
  if (type == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) != 0) {
    // Widened before the shift, which would otherwise lose the high half: high 1 and low 5 give
    // 4294967301, and on volume 7 the identity "7:4294967301".
    const auto index =
        (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    probe.identity = std::to_string(information.dwVolumeSerialNumber) + ":" + std::to_string(index);
    probe.size = static_cast<std::int64_t>((std::uint64_t{information.nFileSizeHigh} << 32) |
                                           information.nFileSizeLow);
    DWORD volume_flags = 0;
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      // The read-only attribute refuses every writer, as an opening for writing holds it.
      probe.write_refusal = OsError::kAccessDenied;
      probe.write_code = ERROR_ACCESS_DENIED;
    } else if (GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &volume_flags,
                                             nullptr, 0) != 0 &&
               (volume_flags & FILE_READ_ONLY_VOLUME) != 0) {
      probe.write_refusal = OsError::kWriteProtected;
      probe.write_code = ERROR_WRITE_PROTECT;
    }
  }
  CloseHandle(file);
  return probe;
}

}  // namespace zul
