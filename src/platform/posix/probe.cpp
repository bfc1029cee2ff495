#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/errors.h"
#include "platform/posix/platform.h"

namespace zul {
namespace {

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kDisk;
  if (S_ISDIR(mode)) return FileKind::kDirectory;
  if (S_ISCHR(mode)) return FileKind::kCharacterDevice;
  return FileKind::kOther;
}

// What faccessat says of the access, with the effective user's rights as an open would use
// them: nothing, or the refusal and the system's number for it.
OsStatus AccessRefusal(const Place& place, int mode) {
  if (faccessat(place.at, place.path, mode, AT_EACCESS) == 0) return {};
  const int error = errno;
  return Refusal(error == EROFS ? OsError::kWriteProtected : OsError::kAccessDenied, error);
}

// Whether the file system the file lies on is mounted read-only.
bool ReadOnlyFileSystem(const Place& place) {
  const int file = openat(place.at, place.path, O_PATH | O_CLOEXEC);
  if (file < 0) return false;
  struct statvfs file_system {};
  const bool read_only = fstatvfs(file, &file_system) == 0 && (file_system.f_flag & ST_RDONLY) != 0;
  close(file);
  return read_only;
}

}  // namespace

FileProbe PosixPlatform::Probe(std::string_view full_name) {
  FileProbe probe;
  probe.found = Locate(full_name);
  if (probe.found.error != OsError::kNone && probe.found.error != OsError::kIsDirectory) {
    probe.kind = FileKind::kMissing;
    probe.read_code = probe.write_code = probe.found.code;  // why the lookup failed
    // A file to be made: the folder it would be made in decides whether it may be.
    const std::string& path = probe.found.host_path;
    if (probe.found.error == OsError::kFileMissing && path.rfind('/') != std::string::npos) {
      const std::string folder = path.substr(0, path.rfind('/'));
      const OsStatus refusal = AccessRefusal(folders_.AtFolder(folder), W_OK | X_OK);
      if (refusal.error != OsError::kNone) {
        probe.write_refusal = refusal.error;
        probe.write_code = refusal.code;
      }
    }
    return probe;
  }
  const Place place = folders_.At(probe.found.host_path);
  struct stat status {};
  if (fstatat(place.at, place.path, &status, 0) != 0) {
    probe.kind = FileKind::kMissing;
    return probe;
  }
  probe.kind = KindOf(status.st_mode);
  probe.identity = std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  if (probe.kind == FileKind::kDisk) probe.size = static_cast<std::int64_t>(status.st_size);
  if (probe.kind == FileKind::kDirectory) {
    probe.read_refusal = probe.write_refusal = OsError::kIsDirectory;
    probe.read_code = probe.write_code = EISDIR;
    return probe;
  }
  const OsStatus read = AccessRefusal(place, R_OK);
  const OsStatus write = AccessRefusal(place, W_OK);
  probe.read_refusal = read.error;
  probe.read_code = read.code;
  probe.write_refusal = write.error;
  probe.write_code = write.code;
  // faccessat lets root write where the file system would not: its read-only flag decides.
  if (probe.write_refusal == OsError::kNone && probe.kind == FileKind::kDisk &&
      ReadOnlyFileSystem(place)) {
    probe.write_refusal = OsError::kWriteProtected;
    probe.write_code = EROFS;
  }
  // A file that nobody may write is read-only for every user, root included, as the run
  // holds it.
  if (probe.write_refusal == OsError::kNone && probe.kind == FileKind::kDisk &&
      (status.st_mode & 0222) == 0) {
    probe.write_refusal = OsError::kAccessDenied;
    probe.write_code = EACCES;
  }
  return probe;
}

}  // namespace zul
