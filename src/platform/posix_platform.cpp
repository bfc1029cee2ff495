#include "platform/posix_platform.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

namespace zul {
namespace {

// What a fatal signal must still put right: the terminal's modes during the key wait and
// its scroll region while the run has one set. Kept where a signal handler can reach it.
struct SignalRestore {
  char bytes[64];
  volatile std::size_t length = 0;
  termios modes;
  volatile bool modes_saved = false;
};
SignalRestore signal_restore;

extern "C" void RestoreAndDie(int signal_number) {
  if (signal_restore.modes_saved) (void)tcsetattr(STDIN_FILENO, TCSANOW, &signal_restore.modes);
  if (signal_restore.length > 0) {
    (void)!write(STDOUT_FILENO, signal_restore.bytes, signal_restore.length);
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

OsError FromErrno(int error) {
  switch (error) {
    case ENOENT:
      return OsError::kFileMissing;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return OsError::kPathMissing;
    case EISDIR:
      return OsError::kIsDirectory;
    case EMFILE:
    case ENFILE:
    case ENOMEM:
      return OsError::kNoHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return OsError::kNoSpace;
    case EROFS:
      return OsError::kWriteProtected;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
      return OsError::kSharingViolation;
    case EIO:
      return OsError::kIo;
    default:  // EACCES, EPERM, ENXIO and whatever else refuses the file
      return OsError::kAccessDenied;
  }
}

// "C:\HOME\X" as a host path "/HOME/X"; nothing for a drive other than C:.
std::optional<std::string> HostPath(std::string_view full_name) {
  if (full_name.size() < 2 || (full_name[0] != 'C' && full_name[0] != 'c') || full_name[1] != ':') {
    return std::nullopt;
  }
  std::string path(full_name.substr(2));
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return path;
}

struct Resolution {
  std::string path;
  OsError error = OsError::kNone;
  bool last_missing = false;  // every directory exists, the last component does not
};

// Walks the path from the root, finding each component as written or else in another case.
// `exact_missing`: the system has just found nothing at the host path as written.
Resolution Resolve(const std::string& host, FolderNames& names, bool exact_missing) {
  Resolution result;
  std::size_t from = 0;
  // The folder the walk starts in when it starts at the last component, as just looked at.
  std::optional<FolderNames::State> parent_state;
  // When the folder that holds the last component is there as written, the walk would find
  // every component before it as written: it starts at the last one.
  const std::size_t last_end = host.find_last_not_of('/');
  const std::size_t last_start =
      last_end == std::string::npos ? std::string::npos : host.rfind('/', last_end);
  if (last_start != std::string::npos && last_start > 0) {
    std::string parent;
    for (std::size_t k = 0; k < last_start; ++k) {
      if (host[k] != '/' || (k + 1 < last_start && host[k + 1] != '/')) parent.push_back(host[k]);
    }
    struct stat status {};
    if (!parent.empty() && parent.front() == '/' && stat(parent.c_str(), &status) == 0 &&
        S_ISDIR(status.st_mode)) {
      result.path = std::move(parent);
      from = last_start + 1;
      parent_state = FolderNames::StateOf(status);
    }
  }
  while (from < host.size()) {
    const std::size_t to = std::min(host.find('/', from), host.size());
    const std::string_view component(host.data() + from, to - from);
    from = to + 1;
    if (component.empty()) continue;
    const bool last = host.find_first_not_of('/', to) == std::string::npos;
    std::string candidate = result.path + "/" + std::string(component);
    // Started at the last component, the walk is at the path as written.
    const bool known_missing = exact_missing && last && parent_state;
    struct stat status {};
    if (known_missing || stat(candidate.c_str(), &status) != 0) {
      if (!known_missing && errno != ENOENT) {
        result.error = errno == EACCES ? OsError::kAccessDenied : OsError::kPathMissing;
        return result;
      }
      const auto other = names.FindIgnoringCase(result.path, component,
                                                last && parent_state ? &*parent_state : nullptr);
      if (!other) {
        if (!last) {
          result.error = OsError::kPathMissing;
          return result;
        }
        result.last_missing = true;
        result.path = candidate;
        return result;
      }
      candidate = result.path + "/" + *other;
      if (stat(candidate.c_str(), &status) != 0) {
        result.error =
            FromErrno(errno) == OsError::kFileMissing ? OsError::kPathMissing : FromErrno(errno);
        return result;
      }
    }
    if (!last && !S_ISDIR(status.st_mode)) {
      result.error = OsError::kPathMissing;
      return result;
    }
    result.path = std::move(candidate);
  }
  if (result.path.empty()) result.path.push_back('/');  // the root itself
  return result;
}

int OpenHost(const std::string& path, Access access) {
  // Non-blocking, so that a FIFO without a writer or reader cannot hold the open up.
  const int flags = (access == Access::kRead ? O_RDONLY : O_WRONLY) | O_CLOEXEC | O_NONBLOCK;
  int fd = 0;
  do {
    fd = open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

PosixPlatform::PosixPlatform() {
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
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    std::signal(signal_number, RestoreAndDie);
  }
}

PosixPlatform::~PosixPlatform() = default;

OpenResult PosixPlatform::OpenExisting(std::string_view full_name, Access access) {
  const auto host = HostPath(full_name);
  if (!host) return {-1, OsError::kPathMissing};
  int fd = OpenHost(*host, access);
  if (fd < 0 && errno == ENOENT) {
    const Resolution resolved = Resolve(*host, names_, true);
    if (resolved.error != OsError::kNone) return {-1, resolved.error};
    if (resolved.last_missing) {
      // A file is created right after its opening found it missing: keep where it goes.
      missing_host_ = *host;
      missing_path_ = resolved.path;
      return {-1, OsError::kFileMissing};
    }
    fd = OpenHost(resolved.path, access);
    if (fd < 0 && errno == ENOENT) return {-1, OsError::kFileMissing};
  }
  if (fd < 0) return {-1, FromErrno(errno)};

  struct stat status {};
  if (fstat(fd, &status) != 0) {
    const OsError error = FromErrno(errno);
    close(fd);
    return {-1, error};
  }
  if (S_ISDIR(status.st_mode)) {
    close(fd);
    return {-1, OsError::kIsDirectory};
  }
  // A file that nobody may write is read-only, for every user, root included.
  if (access == Access::kWrite && S_ISREG(status.st_mode) && (status.st_mode & 0222) == 0) {
    close(fd);
    return {-1, OsError::kAccessDenied};
  }
  if (!S_ISREG(status.st_mode)) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  Opened(fd, S_ISCHR(status.st_mode));
  return {fd, OsError::kNone};
}

OpenResult PosixPlatform::Create(std::string_view full_name) {
  const auto host = HostPath(full_name);
  if (!host) return {-1, OsError::kPathMissing};
  std::string path;
  if (*host == missing_host_) {
    // The opening just before found every folder and no file in any case: the walk need
    // not be made again. Should the file have come since, the exclusive create says so.
    path = std::move(missing_path_);
  } else {
    Resolution resolved = Resolve(*host, names_, false);
    if (resolved.error != OsError::kNone) return {-1, resolved.error};
    if (!resolved.last_missing) return OpenExisting(full_name, Access::kWrite);
    path = std::move(resolved.path);
  }
  missing_host_.clear();
  missing_path_.clear();
  int fd = 0;
  do {
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    switch (errno) {
      case EEXIST:  // made by someone else since: use it as it is
        return OpenExisting(full_name, Access::kWrite);
      case ENOSPC:
      case EDQUOT:
        return {-1, OsError::kNoDirectoryEntry};
      case ENOENT:
        return {-1, OsError::kPathMissing};
      default:
        return {-1, FromErrno(errno)};
    }
  }
  const std::size_t slash = path.rfind('/');
  names_.Added(path.substr(0, slash), std::string_view(path).substr(slash + 1));
  Opened(fd, false);
  return {fd, OsError::kNone, true};
}

void PosixPlatform::Opened(Handle handle, bool character_device) {
  const auto index = static_cast<std::size_t>(handle);
  if (handles_.size() <= index) handles_.resize(index + 1);
  handles_[index] = OpenHandle{character_device, 0};
}

IoResult PosixPlatform::Read(Handle handle, std::span<std::byte> into) {
  while (true) {
    const ssize_t n = read(handle, into.data(), into.size());
    if (n >= 0) {
      if (static_cast<std::size_t>(handle) < handles_.size()) {
        handles_[static_cast<std::size_t>(handle)].offset += n;
      }
      return {static_cast<std::size_t>(n), OsError::kNone};
    }
    if (errno != EINTR) return {0, FromErrno(errno)};
  }
}

IoResult PosixPlatform::Write(Handle handle, std::span<const std::byte> bytes) {
  const auto index = static_cast<std::size_t>(handle);
  if (index >= handles_.size()) return {0, FromErrno(EBADF)};
  std::size_t done = 0;
  OsError error = OsError::kNone;
  while (done < bytes.size()) {
    const ssize_t n = write(handle, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      error = OsError::kNoSpace;
      break;
    } else if (errno != EINTR) {
      error = FromErrno(errno);
      break;
    }
  }
  handles_[index].offset += static_cast<std::int64_t>(done);
  return {done, error};
}

OsError PosixPlatform::Truncate(Handle handle) {
  const auto index = static_cast<std::size_t>(handle);
  if (index >= handles_.size()) return FromErrno(EBADF);
  if (handles_[index].character_device) return OsError::kNone;
  // A pipe has nothing to cut, and refuses the cut with EINVAL.
  if (ftruncate(handle, handles_[index].offset) != 0 && errno != EINVAL) return FromErrno(errno);
  return OsError::kNone;
}

OsError PosixPlatform::Close(Handle handle) {
  const auto index = static_cast<std::size_t>(handle);
  if (index < handles_.size()) handles_[index] = OpenHandle{};
  // A failed close still frees the handle on Linux; it is not tried again.
  if (close(handle) != 0 && errno != EINTR) return FromErrno(errno);
  return OsError::kNone;
}

bool PosixPlatform::IsCharacterDevice(Handle handle) {
  const auto index = static_cast<std::size_t>(handle);
  return index < handles_.size() && handles_[index].character_device;
}

std::optional<std::string> PosixPlatform::CurrentDirectory(char drive) {
  if (drive != 'C') return std::nullopt;
  if (!current_directory_) current_directory_ = WorkingDirectory();
  return current_directory_;
}

// The process's working directory as the drive's current directory: without the leading
// "/", with "\" between the components.
std::optional<std::string> PosixPlatform::WorkingDirectory() {
  std::string path(256, '\0');
  while (getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return std::nullopt;
    path.resize(path.size() * 2);
  }
  path.resize(std::strlen(path.c_str()));
  std::string reported = path.substr(
      path.find_first_not_of('/') == std::string::npos ? path.size() : path.find_first_not_of('/'));
  for (char& c : reported) {
    if (c == '/') c = '\\';
  }
  return reported;
}

bool PosixPlatform::StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool PosixPlatform::StandardOutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void PosixPlatform::WriteStandardOutput(std::string_view bytes) {
  // The console is for the person watching: a closed or full standard output loses only
  // what they would have seen, never a file.
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

TerminalSize PosixPlatform::TerminalDimensions() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return {};
  }
  return {size.ws_col, size.ws_row};
}

void PosixPlatform::PauseBriefly() {
  timespec pause{0, 200 * 1000 * 1000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void PosixPlatform::WaitForKey() {
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  signal_restore.modes = saved;
  signal_restore.modes_saved = true;
  // TCSAFLUSH drops every key typed before the prompt.
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) {
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
  }
  (void)tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  signal_restore.modes_saved = false;
}

void PosixPlatform::SetSignalRestore(std::string_view bytes) {
  signal_restore.length = 0;
  const std::size_t n = std::min(bytes.size(), sizeof signal_restore.bytes);
  if (n > 0) std::memcpy(signal_restore.bytes, bytes.data(), n);
  signal_restore.length = n;
}

CalendarDate PosixPlatform::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace zul
