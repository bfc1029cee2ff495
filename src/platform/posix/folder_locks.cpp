#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/name_lookup.h"
#include "platform/posix/platform.h"

namespace zul {
namespace {

// Whether the descriptor is open on the working folder itself.
bool IsWorkingFolder(int descriptor) {
  struct stat folder {};
  struct stat working {};
  return fstat(descriptor, &folder) == 0 && stat(".", &working) == 0 &&
         folder.st_dev == working.st_dev && folder.st_ino == working.st_ino;
}

}  // namespace

int PosixPlatform::OpenToLock(std::string_view full_name) {
  std::string host;
  if (!ToHostPath(full_name, host)) return -1;
  folders_.Respell(host);
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  Place place = folders_.At(host);
  int fd = openat(place.at, place.path, flags);
  if (fd < 0 && errno == ENOENT) {
    const Resolution resolved = Resolve(host, names_, true);
    if (resolved.error != OsError::kNone || resolved.folder) return -1;
    place = folders_.At(resolved.path);
    fd = openat(place.at, place.path, flags);
  }
  return fd;
}

int PosixPlatform::OpenFolderOf(std::string_view full_name, bool& readable, std::string& written,
                                std::string& host) {
  if (!ToHostPath(full_name, written)) return -1;
  written.resize(written.rfind('/'));
  while (!written.empty() && written.back() == '/') written.pop_back();
  if (written.empty()) return -1;  // the root: no run writes its headers there under a lock
  folders_.Respell(written);
  const Resolution resolved = Resolve(written, names_, false);
  if (resolved.error != OsError::kNone || !resolved.folder) return -1;
  host = resolved.path;
  const Place place = folders_.At(host);
  int fd = openat(place.at, place.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  readable = fd >= 0;
  if (fd < 0 && errno == EACCES)
    fd = openat(place.at, place.path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  // A folder that may not be searched leads to nothing: the run meets that at its first name.
  struct stat status {};
  if (fd >= 0 && fstatat(fd, ".", &status, 0) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

RunLockOutcome PosixPlatform::TakeRunLock(std::string_view configuration) {
  return run_lock_.TakeWorking(OpenToLock(configuration));
}

RunLockOutcome PosixPlatform::TakeFolderLock(std::string_view full_name) {
  // Headers in the working folder, named as names there are: its own lock covers them, and
  // its names go through it already.
  std::string written;
  if (ToHostPath(full_name, written) && written.rfind('/') != std::string::npos &&
      std::string_view(written).substr(0, written.rfind('/')) == folders_.working()) {
    return RunLockOutcome::kTaken;
  }
  bool readable = false;
  std::string host;
  const int folder = OpenFolderOf(full_name, readable, written, host);
  if (folder < 0) return RunLockOutcome::kNotThere;
  // The working folder under another name: the run's own lock covers it, and its names go
  // through the working folder already.
  if (IsWorkingFolder(folder)) {
    close(folder);
    return RunLockOutcome::kTaken;
  }
  if (folders_.DescriptorOf(host) >= 0) {
    close(folder);
    return RunLockOutcome::kTaken;
  }
  folders_.Keep(written, host, folder);
  // A folder that may not be read cannot be opened to be locked, and holds no file that
  // every run writing there opens.
  if (!readable) return RunLockOutcome::kUnavailable;
  return run_lock_.TakeFolder(fcntl(folder, F_DUPFD_CLOEXEC, 0), true);
}

bool PosixPlatform::RunLockHeld(std::string_view configuration) {
  const int file = OpenToLock(configuration);
  const int folder = RunLock::OpenWorkingFolder();
  const bool held = RunLock::Held(file) || RunLock::Held(folder);
  if (file >= 0) close(file);
  if (folder >= 0) close(folder);
  return held;
}

bool PosixPlatform::FolderLockHeld(std::string_view full_name) {
  bool readable = false;
  std::string written;
  std::string host;
  const int folder = OpenFolderOf(full_name, readable, written, host);
  if (folder < 0) return false;
  const bool held = readable && !IsWorkingFolder(folder) && RunLock::Held(folder);
  close(folder);
  return held;
}

}  // namespace zul
