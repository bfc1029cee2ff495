#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>

#include "platform/host_names.h"
#include "platform/posix/bus_error_guard.h"
#include "platform/posix/errors.h"
#include "platform/posix/held_signals.h"
#include "platform/posix/name_lookup.h"
#include "platform/posix/platform.h"

namespace zul {
namespace {

int OpenHost(const char* path, Access access) {
  // Non-blocking, so that a FIFO without a writer or reader cannot hold the open up.
  const int flags = (access == Access::kRead ? O_RDONLY : O_WRONLY) | O_CLOEXEC | O_NONBLOCK;
  int fd = 0;
  do {
    fd = open(path, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

PosixPlatform::PosixPlatform(bool watch_folders) : names_(watch_folders) {
  // A standard stream started closed would hand its number to the first file opened, and
  // the console's bytes would land in a header: keep 0, 1 and 2 taken.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (null >= 0 && null != fd) {
        (void)dup2(null, fd);
        close(null);
      }
    }
  }
  // A full disk or a size limit must come back as a short write, not end the program.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  held_signals::Install();
}

PosixPlatform::~PosixPlatform() = default;

const char* PosixPlatform::InWorkingFolder(const std::string& host) const {
  const std::size_t length = working_host_.size();
  if (length == 0 || host.size() <= length + 1 || host.compare(0, length, working_host_) != 0 ||
      host[length] != '/') {
    return host.c_str();
  }
  return host.c_str() + length + 1;
}

OpenResult PosixPlatform::OpenExisting(std::string_view full_name, Access access) {
  return Open(full_name, access, nullptr);
}

OpenResult PosixPlatform::OpenForWriting(std::string_view full_name) {
  missing_.noted = false;
  OpenResult opened = Open(full_name, Access::kWrite, &missing_);
  if (opened.error != OsError::kFileMissing) return opened;
  return Make(full_name, missing_);
}

OpenResult PosixPlatform::Open(std::string_view full_name, Access access, MissingName* missing) {
  std::string& host = opening_host_;
  if (!ToHostPath(full_name, host))
    return OpenResult::Refused(Refusal(OsError::kPathMissing, ENOENT));
  // A file about to be written that the folder, as kept in brief and looked at once, holds
  // in no case: missing without trying to open it, which is what a first night meets for
  // every header.
  if (access == Access::kWrite) {
    const std::string_view path = host;
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 && slash + 1 < path.size() &&
        path.find("//") == std::string::npos &&
        names_.KnownMissing(path.substr(0, slash), path.substr(slash + 1),
                            path.substr(0, slash) == working_host_ ? "." : nullptr)) {
      if (missing != nullptr) {
        missing->noted = true;
        missing->path.assign(host);
        missing->through_link = false;
      }
      return OpenResult::Refused(Refusal(OsError::kFileMissing, ENOENT));
    }
  }
  int fd = OpenHost(InWorkingFolder(host), access);
  if (fd < 0 && errno == ENOENT) {
    // Not there as written: perhaps in another case.
    Resolution resolved = Resolve(host, names_, true);
    if (resolved.error == OsError::kFileMissing && missing != nullptr) {
      missing->noted = true;
      missing->path.assign(resolved.path);
      missing->through_link = resolved.through_link;
    }
    if (resolved.error != OsError::kNone)
      return OpenResult::Refused(Refusal(resolved.error, resolved.system_error));
    fd = OpenHost(InWorkingFolder(resolved.path), access);
    if (fd < 0 && errno == ENOENT)
      return OpenResult::Refused(Refusal(OsError::kFileMissing, ENOENT));
  }
  if (fd < 0) return OpenResult::Refused(Refusal(errno));
  return Admitted(fd, access);
}

// What a name that opened is: a folder is refused, a read-only file is refused for writing.
OpenResult PosixPlatform::Admitted(int fd, Access access) {
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    const int reason = errno;
    close(fd);
    return OpenResult::Refused(Refusal(reason));
  }
  if (S_ISDIR(status.st_mode)) {
    close(fd);
    return OpenResult::Refused(Refusal(OsError::kIsDirectory, EISDIR));
  }
  // A file that nobody may write is read-only, for every user, root included.
  if (access == Access::kWrite && S_ISREG(status.st_mode) && (status.st_mode & 0222) == 0) {
    close(fd);
    return OpenResult::Refused(Refusal(OsError::kAccessDenied, EACCES));
  }
  if (!S_ISREG(status.st_mode)) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  Opened(fd, &status, access);
  OpenResult opened{fd, OsError::kNone, false,
                    S_ISREG(status.st_mode) ? static_cast<std::int64_t>(status.st_size) : -1};
  opened.device = S_ISCHR(status.st_mode);
  return opened;
}

OpenResult PosixPlatform::Make(std::string_view full_name, MissingName& missing) {
  if (missing.noted) {
    missing.noted = false;
    return missing.through_link ? MakeThroughLink(full_name, missing.path)
                                : MakeNew(full_name, missing.path);
  }
  const auto host = HostPathOfFullName(full_name);
  if (!host) return OpenResult::Refused(Refusal(OsError::kPathMissing, ENOENT));
  const Resolution resolved = Resolve(*host, names_, false);
  if (resolved.error == OsError::kNone) return Open(full_name, Access::kWrite, nullptr);
  if (resolved.error != OsError::kFileMissing) {
    return OpenResult::Refused(Refusal(resolved.error, resolved.system_error));
  }
  return resolved.through_link ? MakeThroughLink(full_name, resolved.path)
                               : MakeNew(full_name, resolved.path);
}

// What a refused create means: a full directory has no entry left for the name, and a
// folder of the path that is not there (any more) is a missing path.
OsStatus PosixPlatform::RefusedCreate(int system_error) {
  switch (system_error) {
    case ENOSPC:
    case EDQUOT:
      return Refusal(OsError::kNoDirectoryEntry, system_error);
    case ENOENT:
      return Refusal(OsError::kPathMissing, system_error);
    default:
      return Refusal(system_error);
  }
}

// Makes the file at the host path where a walk found none. Should one have come since, the
// exclusive create says so, and it is opened as it is.
OpenResult PosixPlatform::MakeNew(std::string_view full_name, const std::string& path) {
  int fd = 0;
  do {
    fd = open(InWorkingFolder(path), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Made by someone else since: use it as it is.
    if (errno == EEXIST) return Open(full_name, Access::kWrite, nullptr);
    return OpenResult::Refused(RefusedCreate(errno));
  }
  Opened(fd, nullptr, Access::kWrite);
  const std::size_t slash = path.rfind('/');
  names_.Added(std::string_view(path).substr(0, slash), std::string_view(path).substr(slash + 1));
  return {fd, OsError::kNone, true};
}

// Makes the file a symbolic link to nothing leads to, through the link, as the system's own
// create does. A create through a link cannot be exclusive: what the create opens is taken
// as made only when it is a plain empty file that may be written, with nothing to lose;
// anything else came since and is opened as it is, by the rules of any opening.
OpenResult PosixPlatform::MakeThroughLink(std::string_view full_name, const std::string& link) {
  int fd = 0;
  do {
    fd = open(link.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return OpenResult::Refused(RefusedCreate(errno));
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != 0 ||
      (status.st_mode & 0222) == 0) {
    close(fd);
    return Open(full_name, Access::kWrite, nullptr);
  }
  Opened(fd, nullptr, Access::kWrite);
  return {fd, OsError::kNone, true};
}

// A handle just opened; `status` is nothing for a file just made, empty.
void PosixPlatform::Opened(Handle handle, const struct stat* status, Access access) {
  const auto index = static_cast<std::size_t>(handle);
  try {
    if (handles_.size() <= index) handles_.resize(index + 1);
  } catch (const std::bad_alloc&) {
    close(handle);  // not kept: no one would give it back
    throw;
  }
  OpenHandle& open = handles_[index];
  open = OpenHandle{};
  // From here to its close the file may be cut and not yet written: a signal that would end
  // the run waits for the close.
  if (access == Access::kWrite) {
    held_signals::Hold();
    open.writing = true;
  }
  open.character_device = status != nullptr && S_ISCHR(status->st_mode);
  open.regular = status == nullptr || S_ISREG(status->st_mode);
  open.size = status == nullptr ? 0 : static_cast<std::int64_t>(status->st_size);
}

IoResult PosixPlatform::Read(Handle handle, std::span<std::byte> into) {
  const auto index = static_cast<std::size_t>(handle);
  while (true) {
    const ssize_t n = read(handle, into.data(), into.size());
    if (n >= 0) {
      bool end = false;
      if (index < handles_.size()) {
        OpenHandle& open = handles_[index];
        open.offset += n;
        // A disk file gives fewer bytes than asked at its end. Only a short read that reaches
        // the size the file had when it was opened is taken for the end, so that a read cut
        // short anywhere else (a signal, a file system that hands out less) reads on.
        end = open.regular && static_cast<std::size_t>(n) < into.size() && open.offset >= open.size;
        // A disk file that ends before the size it had at the open shrank while it was read:
        // the bytes handed out may no longer be its own, as with a view of it.
        if (n == 0 && !into.empty() && open.regular && open.offset < open.size) {
          return IoResult::Refused(Refusal(OsError::kIo, EIO));
        }
      }
      return {static_cast<std::size_t>(n), OsError::kNone, end};
    }
    if (errno != EINTR) return IoResult::Refused(Refusal(errno));
  }
}

IoResult PosixPlatform::Write(Handle handle, std::span<const std::byte> bytes) {
  const auto index = static_cast<std::size_t>(handle);
  if (index >= handles_.size()) return IoResult::Refused(Refusal(EBADF));
  std::size_t done = 0;
  OsStatus status;
  while (done < bytes.size()) {
    const ssize_t n = write(handle, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      status = Refusal(OsError::kNoSpace, ENOSPC);
      break;
    } else if (errno != EINTR) {
      status = Refusal(errno);
      break;
    }
  }
  handles_[index].offset += static_cast<std::int64_t>(done);
  return IoResult::Refused(status, done);
}

OsStatus PosixPlatform::Truncate(Handle handle) {
  const auto index = static_cast<std::size_t>(handle);
  if (index >= handles_.size()) return Refusal(EBADF);
  if (handles_[index].character_device) return {};
  // A pipe has nothing to cut, and refuses the cut with EINVAL.
  if (ftruncate(handle, handles_[index].offset) != 0 && errno != EINVAL) return Refusal(errno);
  return {};
}

OsStatus PosixPlatform::Close(Handle handle) {
  const auto index = static_cast<std::size_t>(handle);
  bool writing = false;
  if (index < handles_.size()) {
    // Only a file read through views holds a window to give back.
    if (handles_[index].window.base != nullptr) (void)ReleaseWindow(handles_[index]);
    if (handles_[index].guard >= 0) bus_error_guard::Free(handles_[index].guard);
    writing = handles_[index].writing;
    handles_[index] = OpenHandle{};
  }
  // A failed close still frees the handle on Linux; it is not tried again.
  const int closed = close(handle);
  const int reason = errno;
  // The file is whole: a signal held meanwhile ends the program now.
  if (writing) held_signals::Release();
  if (closed != 0 && reason != EINTR) return Refusal(reason);
  return {};
}

std::string PosixPlatform::Reason(SystemCode code) { return ErrnoText(code); }

CalendarDate PosixPlatform::Today() {
  const std::time_t now = std::time(nullptr);
  // Asked once a header, many times a second on a long run: the same second is the same day.
  if (today_ && now == today_->at) return today_->date;
  std::tm local{};
  localtime_r(&now, &local);
  const CalendarDate date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  today_ = KnownDay{now, date};
  return date;
}

}  // namespace zul
