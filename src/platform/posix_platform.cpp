#include "platform/posix_platform.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <utility>
#include <vector>

#include "platform/held_signals.h"

namespace zul {
namespace {

// The windows that views hand out, for the bus-error handler. A file that shrinks while a
// window of it is mapped takes the pages past its new end away, and reading one raises
// SIGBUS: the handler puts a page of zeros in its place, marks the window lost and lets the
// read go on, and the view reports the loss. Lock-free atomics, as the handler reads them.
struct GuardedWindow {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> lost{false};
  bool taken = false;  // by an open handle; only the program itself looks
};
constexpr int kGuardedWindows = 8;
GuardedWindow guarded_windows[kGuardedWindows];
std::uintptr_t guarded_page_size = 0;
struct sigaction bus_error_before {};

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22  // Linux 5.14
#endif

extern "C" void OnBusError(int, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (GuardedWindow& window : guarded_windows) {
    if (address < window.begin.load() || address >= window.end.load()) continue;
    void* const page = reinterpret_cast<void*>(address & ~(guarded_page_size - 1));
    if (mmap(page, guarded_page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      window.lost.store(true);
      return;
    }
    break;
  }
  // Not a window's page: the fault is the program's own, and ends it as it would have.
  sigaction(SIGBUS, &bus_error_before, nullptr);
}

// A slot to guard a handle's windows in, with the handler in place; -1 when none is free.
int TakeGuard() {
  static const bool installed = [] {
    guarded_page_size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, &bus_error_before) == 0;
  }();
  if (!installed) return -1;
  for (int slot = 0; slot < kGuardedWindows; ++slot) {
    if (!guarded_windows[slot].taken) {
      guarded_windows[slot].taken = true;
      return slot;
    }
  }
  return -1;
}

void Guard(int slot, const std::byte* base, std::size_t length) {
  GuardedWindow& window = guarded_windows[slot];
  window.lost.store(false);
  window.begin.store(reinterpret_cast<std::uintptr_t>(base));
  window.end.store(reinterpret_cast<std::uintptr_t>(base) + length);
}

bool Lost(int slot) { return guarded_windows[slot].lost.load(); }

// Whether a page of the window was lost while it was guarded.
bool Unguard(int slot) {
  GuardedWindow& window = guarded_windows[slot];
  window.begin.store(0);
  window.end.store(0);
  return window.lost.exchange(false);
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
    case ENOMEDIUM:  // a drive with no medium in it
      return OsError::kNotReady;
    case EMEDIUMTYPE:
      return OsError::kUnknownMedia;
    case EIO:
      return OsError::kIo;
    default:  // EACCES, EPERM, ENXIO and whatever else refuses the file
      return OsError::kAccessDenied;
  }
}

// "C:\HOME\X" as a host path "/HOME/X", in place of what `path` held (its room is kept for
// the next name); false for a drive other than C:.
bool ToHostPath(std::string_view full_name, std::string& path) {
  if (full_name.size() < 2 || (full_name[0] != 'C' && full_name[0] != 'c') || full_name[1] != ':') {
    return false;
  }
  const std::string_view rest = full_name.substr(2);
  path.clear();
  if (rest.empty() || (rest.front() != '\\' && rest.front() != '/')) path.push_back('/');
  path.append(rest);
  for (char& c : path) c = c == '\\' ? '/' : c;
  return true;
}

std::optional<std::string> HostPath(std::string_view full_name) {
  std::string path;
  if (!ToHostPath(full_name, path)) return std::nullopt;
  return path;
}

// What a walk of a name's folders found.
struct Resolution {
  // kNone: the entry found. kFileMissing: every folder is there and the last component is
  // in none of them in any case: where it would be made. Any other error: the folders found.
  std::string path;
  OsError error = OsError::kNone;
  int system_error = 0;       // the system's reason for the error
  bool folder = false;        // kNone: the entry is a folder
  bool through_link = false;  // kFileMissing: the path is a symbolic link to nothing
};

// A walk from folder to folder along a host path.
struct Walk {
  std::string folder;    // the host path of the folder reached, "" at the root
  std::size_t from = 0;  // where the rest of the host path begins
  // Set when the walk starts in the folder that holds the last component, as just looked at.
  std::optional<FolderNames::State> last_folder;
};

// The walk starts at the last component when the folder that holds it is there as written:
// walked from the root, it would find every component before it as written. One look at
// that folder; a path whose last component lies at the root walks from the root.
Walk StartWalk(const std::string& host) {
  const std::size_t last_end = host.find_last_not_of('/');
  const std::size_t last_start =
      last_end == std::string::npos ? std::string::npos : host.rfind('/', last_end);
  if (last_start == std::string::npos || last_start == 0) return {};
  // The folder's path, without the repeated and trailing separators of the host path.
  std::string folder;
  for (std::size_t k = 0; k < last_start; ++k) {
    if (host[k] != '/' || (k + 1 < last_start && host[k + 1] != '/')) folder.push_back(host[k]);
  }
  struct stat status {};
  if (folder.empty() || folder.front() != '/' || stat(folder.c_str(), &status) != 0 ||
      !S_ISDIR(status.st_mode)) {
    return {};
  }
  return {std::move(folder), last_start + 1, FolderNames::StateOf(status)};
}

// The next component of the host path from `from` on, which moves past it; empty between
// two separators.
std::string_view NextComponent(const std::string& host, std::size_t& from, bool& last) {
  const std::size_t to = std::min(host.find('/', from), host.size());
  const std::string_view component(host.data() + from, to - from);
  from = to + 1;
  last = host.find_first_not_of('/', to) == std::string::npos;
  return component;
}

// The most symbolic links followed from one name, as the system follows them.
constexpr int kMostLinks = 40;

// A symbolic link, the last component of a name, through which the system finds nothing.
// When what it leads to, through any further links, would lie in a folder that is there,
// the file is missing, and writing makes it where the link leads, as the system's own
// create does. When that folder is not there, or the links never end, the path leads
// nowhere.
Resolution DanglingLink(const std::string& folder, std::string link) {
  std::string at = link;
  for (int links = 0; links < kMostLinks; ++links) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlink(at.c_str(), target.data(), target.size());
    if (n < 0 && errno == EINVAL) return {std::move(link)};  // not a link: it came since
    if (n < 0 && errno == ENOENT) {
      // Nothing there: the folder it would be in decides.
      const std::string parent = at.substr(0, at.rfind('/'));
      struct stat status {};
      if (stat(parent.empty() ? "/" : parent.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        return {.path = std::move(link),
                .error = OsError::kFileMissing,
                .system_error = ENOENT,
                .through_link = true};
      }
      return {folder, OsError::kPathMissing, ENOENT};
    }
    if (n < 0) return {folder, OsError::kPathMissing, errno};
    if (static_cast<std::size_t>(n) == target.size()) {
      return {folder, OsError::kPathMissing, ENAMETOOLONG};
    }
    target.resize(static_cast<std::size_t>(n));
    // A relative target is found from the folder of the link that names it.
    at = target.front() == '/' ? std::move(target) : at.substr(0, at.rfind('/') + 1) + target;
  }
  return {folder, OsError::kPathMissing, ELOOP};
}

// The entry for one component in the folder the walk has reached, with its status: the
// entry of the same bytes, else one equal to it ignoring case. `known_missing`: the system
// has just found nothing at the path as written.
Resolution FindComponent(const Walk& walk, std::string_view component, bool last,
                         bool known_missing, FolderNames& names, struct stat& status) {
  std::string candidate = walk.folder + "/" + std::string(component);
  if (!known_missing) {
    if (stat(candidate.c_str(), &status) == 0) return {std::move(candidate)};
    if (errno != ENOENT) {
      return {walk.folder, errno == EACCES ? OsError::kAccessDenied : OsError::kPathMissing, errno};
    }
  }
  const auto other = names.FindIgnoringCase(walk.folder, component,
                                            walk.last_folder ? &*walk.last_folder : nullptr);
  if (!other) return {std::move(candidate), OsError::kFileMissing, ENOENT};
  candidate = walk.folder + "/" + *other;
  if (stat(candidate.c_str(), &status) != 0) {
    // An entry through which the system finds nothing is a link to nothing.
    if (errno == ENOENT && last) return DanglingLink(walk.folder, std::move(candidate));
    const OsError error = FromErrno(errno);
    return {walk.folder, error == OsError::kFileMissing ? OsError::kPathMissing : error, errno};
  }
  return {std::move(candidate)};
}

// Finds the host path of a name, each component as written or else in another case.
// `exact_missing`: the system has just found nothing at the host path as written.
Resolution Resolve(const std::string& host, FolderNames& names, bool exact_missing) {
  Walk walk = StartWalk(host);
  while (walk.from < host.size()) {
    bool last = false;
    const std::string_view component = NextComponent(host, walk.from, last);
    if (component.empty()) continue;
    // Started at the last component, the walk is at the path as written.
    const bool known_missing = exact_missing && walk.last_folder;
    struct stat status {};
    Resolution found = FindComponent(walk, component, last, known_missing, names, status);
    if (found.error == OsError::kFileMissing && !last) {
      return {std::move(walk.folder), OsError::kPathMissing, ENOENT};
    }
    if (found.error != OsError::kNone) return found;
    if (last) {
      found.folder = S_ISDIR(status.st_mode);
      return found;
    }
    if (!S_ISDIR(status.st_mode)) return {std::move(walk.folder), OsError::kPathMissing, ENOTDIR};
    walk.folder = std::move(found.path);
  }
  return {"/", OsError::kNone, 0, true};  // the root itself
}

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

OpenResult PosixPlatform::OpenExisting(std::string_view full_name, Access access) {
  last_missing_.noted = false;
  std::string& host = opening_host_;
  if (!ToHostPath(full_name, host)) return {-1, Refuse(OsError::kPathMissing, ENOENT)};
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
      Note(full_name, host, false);
      return {-1, Refuse(OsError::kFileMissing, ENOENT)};
    }
  }
  int fd = OpenHost(InWorkingFolder(host), access);
  if (fd < 0 && errno == ENOENT) {
    // Not there as written: perhaps in another case.
    Resolution resolved = Resolve(host, names_, true);
    if (resolved.error == OsError::kFileMissing) {
      Note(full_name, resolved.path, resolved.through_link);
    }
    if (resolved.error != OsError::kNone)
      return {-1, Refuse(resolved.error, resolved.system_error)};
    fd = OpenHost(InWorkingFolder(resolved.path), access);
    if (fd < 0 && errno == ENOENT) return {-1, Refuse(OsError::kFileMissing, ENOENT)};
  }
  if (fd < 0) return {-1, Refuse(errno)};
  return Admitted(fd, access);
}

// What a name that opened is: a folder is refused, a read-only file is refused for writing.
OpenResult PosixPlatform::Admitted(int fd, Access access) {
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    const int reason = errno;
    close(fd);
    return {-1, Refuse(reason)};
  }
  if (S_ISDIR(status.st_mode)) {
    close(fd);
    return {-1, Refuse(OsError::kIsDirectory, EISDIR)};
  }
  // A file that nobody may write is read-only, for every user, root included.
  if (access == Access::kWrite && S_ISREG(status.st_mode) && (status.st_mode & 0222) == 0) {
    close(fd);
    return {-1, Refuse(OsError::kAccessDenied, EACCES)};
  }
  if (!S_ISREG(status.st_mode)) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) (void)fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  Opened(fd, &status, access);
  return {fd, OsError::kNone, false,
          S_ISREG(status.st_mode) ? static_cast<std::int64_t>(status.st_size) : -1};
}

void PosixPlatform::Note(std::string_view full_name, std::string_view path, bool through_link) {
  last_missing_.full_name.assign(full_name);
  last_missing_.path.assign(path);
  last_missing_.through_link = through_link;
  last_missing_.noted = true;
}

OpenResult PosixPlatform::Create(std::string_view full_name) {
  if (last_missing_.noted && last_missing_.full_name == full_name) {
    last_missing_.noted = false;
    // Out of the note while the file is made, as making it may look again and note anew.
    std::string path = std::move(last_missing_.path);
    OpenResult made =
        last_missing_.through_link ? MakeThroughLink(full_name, path) : MakeNew(full_name, path);
    if (!last_missing_.noted) last_missing_.path = std::move(path);
    return made;
  }
  last_missing_.noted = false;
  const auto host = HostPath(full_name);
  if (!host) return {-1, Refuse(OsError::kPathMissing, ENOENT)};
  const Resolution resolved = Resolve(*host, names_, false);
  if (resolved.error == OsError::kNone) return OpenExisting(full_name, Access::kWrite);
  if (resolved.error != OsError::kFileMissing) {
    return {-1, Refuse(resolved.error, resolved.system_error)};
  }
  return resolved.through_link ? MakeThroughLink(full_name, resolved.path)
                               : MakeNew(full_name, resolved.path);
}

// What a refused create means: a full directory has no entry left for the name, and a
// folder of the path that is not there (any more) is a missing path.
OsError PosixPlatform::RefusedCreate(int system_error) {
  switch (system_error) {
    case ENOSPC:
    case EDQUOT:
      return Refuse(OsError::kNoDirectoryEntry, system_error);
    case ENOENT:
      return Refuse(OsError::kPathMissing, system_error);
    default:
      return Refuse(system_error);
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
    if (errno == EEXIST) return OpenExisting(full_name, Access::kWrite);
    return {-1, RefusedCreate(errno)};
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
  if (fd < 0) return {-1, RefusedCreate(errno)};
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != 0 ||
      (status.st_mode & 0222) == 0) {
    close(fd);
    return OpenExisting(full_name, Access::kWrite);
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
          return {0, Refuse(OsError::kIo, EIO)};
        }
      }
      return {static_cast<std::size_t>(n), OsError::kNone, end};
    }
    if (errno != EINTR) return {0, Refuse(errno)};
  }
}

ViewResult PosixPlatform::View(Handle handle, std::size_t most) {
  const auto index = static_cast<std::size_t>(handle);
  if (index >= handles_.size()) return {};
  OpenHandle& open = handles_[index];
  if (!open.viewed) {
    // Small files are read: a view's mapping costs more calls than a read or two.
    if (!open.regular || open.offset != 0 || open.size < kSmallestViewed) return {};
    open.guard = TakeGuard();
    if (open.guard < 0) return {};
    open.viewed = true;
  }
  if (most == 0) return {{}, CheckView(handle, open), true};
  const Window& window = open.window;
  if (window.base == nullptr ||
      open.offset >= window.start + static_cast<std::int64_t>(window.length)) {
    if (const OsError next = NextWindow(handle, open); next != OsError::kNone) {
      return {{}, next, true};
    }
    if (window.base == nullptr) return {{}, OsError::kNone, true};  // the end
  }
  const auto at = static_cast<std::size_t>(open.offset - window.start);
  const std::size_t n = std::min(most, window.length - at);
  open.offset += static_cast<std::int64_t>(n);
  return {{window.base + at, n}, OsError::kNone, true};
}

OsError PosixPlatform::NextWindow(Handle handle, OpenHandle& open) {
  if (const OsError held = ReleaseWindow(open); held != OsError::kNone) return held;
  if (open.offset >= open.size) {
    // The end as the file was at the open: as it is now, which a read would have met.
    struct stat status {};
    if (fstat(handle, &status) != 0) return Refuse(errno);
    if (status.st_size < open.offset) return Refuse(OsError::kIo, EIO);
    if (status.st_size == open.offset) return OsError::kNone;
    open.size = status.st_size;
  }
  const std::int64_t start = open.offset - open.offset % static_cast<std::int64_t>(kViewWindow);
  const auto length =
      static_cast<std::size_t>(std::min(static_cast<std::int64_t>(kViewWindow), open.size - start));
  void* const base = mmap(nullptr, length, PROT_READ, MAP_SHARED, handle, start);
  if (base == MAP_FAILED) return Refuse(errno);
  // Every page mapped in one call; a page the file no longer holds says so at once.
  if (madvise(base, length, MADV_POPULATE_READ) != 0 && errno == EFAULT) {
    munmap(base, length);
    return Refuse(OsError::kIo, EIO);
  }
  open.window = {static_cast<const std::byte*>(base), length, start};
  Guard(open.guard, open.window.base, length);
  return OsError::kNone;
}

OsError PosixPlatform::CheckView(Handle handle, const OpenHandle& open) {
  if (open.window.base != nullptr && Lost(open.guard)) return Refuse(OsError::kIo, EIO);
  // A page cut short keeps its place in the mapping, its end as zeros: only the size tells.
  struct stat status {};
  if (fstat(handle, &status) != 0) return Refuse(errno);
  if (status.st_size < open.offset) return Refuse(OsError::kIo, EIO);
  return OsError::kNone;
}

OsError PosixPlatform::ReleaseWindow(OpenHandle& open) {
  if (open.window.base == nullptr) return OsError::kNone;
  const bool lost = Unguard(open.guard);
  munmap(const_cast<std::byte*>(open.window.base), open.window.length);
  open.window = {};
  return lost ? Refuse(OsError::kIo, EIO) : OsError::kNone;
}

IoResult PosixPlatform::Write(Handle handle, std::span<const std::byte> bytes) {
  const auto index = static_cast<std::size_t>(handle);
  if (index >= handles_.size()) return {0, Refuse(EBADF)};
  std::size_t done = 0;
  OsError error = OsError::kNone;
  while (done < bytes.size()) {
    const ssize_t n = write(handle, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      error = Refuse(OsError::kNoSpace, ENOSPC);
      break;
    } else if (errno != EINTR) {
      error = Refuse(errno);
      break;
    }
  }
  handles_[index].offset += static_cast<std::int64_t>(done);
  return {done, error};
}

OsError PosixPlatform::Truncate(Handle handle) {
  const auto index = static_cast<std::size_t>(handle);
  if (index >= handles_.size()) return Refuse(EBADF);
  if (handles_[index].character_device) return OsError::kNone;
  // A pipe has nothing to cut, and refuses the cut with EINVAL.
  if (ftruncate(handle, handles_[index].offset) != 0 && errno != EINVAL) return Refuse(errno);
  return OsError::kNone;
}

OsError PosixPlatform::Close(Handle handle) {
  const auto index = static_cast<std::size_t>(handle);
  bool writing = false;
  if (index < handles_.size()) {
    (void)ReleaseWindow(handles_[index]);
    if (handles_[index].guard >= 0) guarded_windows[handles_[index].guard].taken = false;
    writing = handles_[index].writing;
    handles_[index] = OpenHandle{};
  }
  // A failed close still frees the handle on Linux; it is not tried again.
  const int closed = close(handle);
  const int reason = errno;
  // The file is whole: a signal held meanwhile ends the program now.
  if (writing) held_signals::Release();
  if (closed != 0 && reason != EINTR) return Refuse(reason);
  return OsError::kNone;
}

bool PosixPlatform::IsCharacterDevice(Handle handle) {
  const auto index = static_cast<std::size_t>(handle);
  return index < handles_.size() && handles_[index].character_device;
}

NameResolution PosixPlatform::Locate(std::string_view full_name) {
  const auto host = HostPath(full_name);
  if (!host) return {{}, Refuse(OsError::kPathMissing, ENOENT)};
  Resolution found = Resolve(*host, names_, false);
  if (found.error == OsError::kNone && found.folder) {
    found.error = OsError::kIsDirectory;
    found.system_error = EISDIR;
  }
  if (found.error != OsError::kNone) (void)Refuse(found.error, found.system_error);
  return {std::move(found.path), found.error};
}

std::string PosixPlatform::LastErrorText() {
  return last_error_ == 0 ? std::string() : std::string(std::strerror(last_error_));
}

OsError PosixPlatform::Refuse(OsError error, int system_error) {
  last_error_ = system_error;
  return error;
}

OsError PosixPlatform::Refuse(int system_error) {
  return Refuse(FromErrno(system_error), system_error);
}

const char* PosixPlatform::InWorkingFolder(const std::string& host) const {
  const std::size_t length = working_host_.size();
  if (length == 0 || host.size() <= length + 1 || host.compare(0, length, working_host_) != 0 ||
      host[length] != '/') {
    return host.c_str();
  }
  return host.c_str() + length + 1;
}

std::optional<std::string_view> PosixPlatform::CurrentDirectory(char drive) {
  if (drive != 'C') {
    (void)Refuse(ENODEV);
    return std::nullopt;
  }
  if (!current_directory_) {
    current_directory_ = WorkingDirectory();
    if (current_directory_ && !current_directory_->empty()) {
      working_host_ = "/" + *current_directory_;
      std::replace(working_host_.begin(), working_host_.end(), '\\', '/');
    }
  }
  if (!current_directory_) {
    (void)Refuse(errno);
    return std::nullopt;
  }
  return *current_directory_;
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
  WriteWhole(STDOUT_FILENO, bytes);
}

void PosixPlatform::WriteStandardError(std::string_view bytes) { WriteWhole(STDERR_FILENO, bytes); }

void PosixPlatform::WriteWhole(int descriptor, std::string_view bytes) {
  // The console and the notices are for the person watching: a closed or full stream loses
  // only what they would have seen, never a file.
  while (!bytes.empty()) {
    const ssize_t n = write(descriptor, bytes.data(), bytes.size());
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

const TerminalControls* PosixPlatform::TerminalScreen() {
  if (!terminal_) terminal_ = DescribeTerminal(std::getenv("TERM"), STDOUT_FILENO);
  switch (terminal_->kind) {
    case TerminalKind::kScreen:
      return terminal_->controls.get();
    case TerminalKind::kPlainText:
      return nullptr;
    case TerminalKind::kUndescribed:
      break;
  }
  // A terminal of a name no description knows is taken for what nearly every one is.
  return &vt_controls_;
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
  held_signals::SetRestoreModes(&saved);
  // TCSAFLUSH drops every key typed before the prompt.
  if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0) {
    char key = 0;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
  }
  (void)tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  held_signals::SetRestoreModes(nullptr);
}

void PosixPlatform::SetSignalRestore(std::string_view bytes) {
  held_signals::SetRestoreBytes(bytes);
}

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
