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
#include "platform/posix/kept_output.h"
#include "platform/posix/name_lookup.h"
#include "platform/posix/open_at.h"
#include "platform/posix/platform.h"

namespace zul {
namespace {

// What follows the last separator of a host path.
std::string_view LastComponent(std::string_view path) { return path.substr(path.rfind('/') + 1); }

int OpenHost(const Place& place, Access access) {
  // Non-blocking, so that a FIFO without a writer or reader cannot hold the open up.
  const int flags = (access == Access::kRead ? O_RDONLY : O_WRONLY) | O_CLOEXEC | O_NONBLOCK;
  int fd = 0;
  do {
    fd = OpenAt(place.at, place.path, flags);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

PosixPlatform::PosixPlatform(bool watch_folders) : names_(folders_, watch_folders) {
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

// What the console kept reaches standard output however the run ends.
PosixPlatform::~PosixPlatform() { kept_output::WriteOut(); }

OpenResult PosixPlatform::OpenExisting(std::string_view full_name, Access access) {
  return Open(full_name, access, nullptr);
}

OpenResult PosixPlatform::OpenForWriting(std::string_view full_name) {
  // Held from before the file is made or opened: a signal that comes while it is made finds
  // it whole at its close, or, should the opening fail, not there or untouched. The open file
  // holds on its own until its close.
  struct OpeningHold {
    OpeningHold() { held_signals::Hold(); }
    ~OpeningHold() { held_signals::Release(); }
    OpeningHold(const OpeningHold&) = delete;
    OpeningHold& operator=(const OpeningHold&) = delete;
  } hold;
  missing_.noted = false;
  OpenResult opened = Open(full_name, Access::kWrite, &missing_);
  if (opened.error != OsError::kFileMissing) return opened;
  // Where the opening placed the missing name itself, as for every header of a first night,
  // it is made there at once; every other way through Make.
  if (missing_.noted && !missing_.through_link && missing_.placed) {
    missing_.noted = false;
    return MakeNew(missing_.placed_host, missing_.place, missing_.key, missing_.folder_end);
  }
  return Make(full_name, missing_);
}

OpenResult PosixPlatform::Open(std::string_view full_name, Access access, MissingName* missing) {
  Place place{};
  std::size_t slash = std::string::npos;
  if (!folders_.PlaceOfName(full_name, place, slash))
    return OpenResult::Refused(Refusal(OsError::kPathMissing, ENOENT));
  const std::string_view host = folders_.PlacedHost();
  // A file about to be written that the folder, as kept in brief, holds in no case: missing
  // without trying to open it, which is what a first night meets for every header. Whether
  // the folder changed since it was read is asked just after the file is made (MakeNew), so
  // that a name another program makes meanwhile is seen too.
  if (access == Access::kWrite && slash != std::string::npos) {
    const std::string_view path = host;
    std::uint64_t key = 0;
    if (names_.KnownMissing(path.substr(0, slash), path.substr(slash + 1), key)) {
      if (missing != nullptr) NoteKnownMissing(place, slash, key, *missing);
      return OpenResult::Refused(Refusal(OsError::kFileMissing, ENOENT));
    }
  }
  const int fd = OpenHost(place, access);
  if (fd < 0) return OpenNotThere(access, missing);
  return CheckAndKeepOpened(fd, access);
}

void PosixPlatform::NoteKnownMissing(const Place& place, std::size_t slash, std::uint64_t key,
                                     MissingName& missing) {
  missing.noted = true;
  missing.placed_host = folders_.PlacedHost();
  missing.through_link = false;
  missing.key = key;
  missing.folder_end = slash;
  missing.place = place;
  missing.placed = true;
}

OpenResult PosixPlatform::OpenNotThere(Access access, MissingName* missing) {
  if (errno != ENOENT) return OpenResult::Refused(Refusal(errno));
  const std::string_view host = folders_.PlacedHost();
  // Not there as written: perhaps in another case.
  Resolution resolved = Resolve(std::string(host), names_, true);
  if (resolved.error == OsError::kFileMissing && missing != nullptr) {
    missing->noted = true;
    missing->path.assign(resolved.path);
    missing->through_link = resolved.through_link;
    missing->folder_end = missing->path.rfind('/');
    missing->key =
        FolderNames::KeyOf(std::string_view(missing->path).substr(missing->folder_end + 1));
    missing->placed = false;
  }
  if (resolved.error != OsError::kNone)
    return OpenResult::Refused(Refusal(resolved.error, resolved.system_error));
  const int fd = OpenHost(folders_.At(resolved.path), access);
  if (fd < 0 && errno == ENOENT) return OpenResult::Refused(Refusal(OsError::kFileMissing, ENOENT));
  if (fd < 0) return OpenResult::Refused(Refusal(errno));
  return CheckAndKeepOpened(fd, access);
}

// What a name that opened is: a folder is refused, a read-only file is refused for writing.
OpenResult PosixPlatform::CheckAndKeepOpened(int fd, Access access) {
  // Asked of the descriptor itself, as fstat asks it, without fstat's own call around it.
  struct stat status;  // filled by fstatat, read only where it did
  if (fstatat(fd, "", &status, AT_EMPTY_PATH) != 0) {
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
  KeepHandle(fd, &status, access);
  OpenResult opened{fd, OsError::kNone, false,
                    S_ISREG(status.st_mode) ? static_cast<std::int64_t>(status.st_size) : -1};
  opened.device = S_ISCHR(status.st_mode);
  return opened;
}

OpenResult PosixPlatform::Make(std::string_view full_name, MissingName& missing) {
  if (missing.noted) {
    missing.noted = false;
    if (missing.through_link) return MakeThroughLink(full_name, missing.path);
    return MakeNew(missing.path, folders_.At(missing.path), missing.key, missing.folder_end);
  }
  auto host = HostPathOfFullName(full_name);
  if (!host) return OpenResult::Refused(Refusal(OsError::kPathMissing, ENOENT));
  folders_.Respell(*host);
  const Resolution resolved = Resolve(*host, names_, false);
  if (resolved.error == OsError::kNone) return Open(full_name, Access::kWrite, nullptr);
  if (resolved.error != OsError::kFileMissing) {
    return OpenResult::Refused(Refusal(resolved.error, resolved.system_error));
  }
  return resolved.through_link
             ? MakeThroughLink(full_name, resolved.path)
             : MakeNew(resolved.path, folders_.At(resolved.path),
                       FolderNames::KeyOf(LastComponent(resolved.path)), resolved.path.rfind('/'));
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

// Makes the file at the host path where a look found none. Should one of the same bytes have
// come since, the exclusive create says so, and it is opened as it is. One in another case of
// its letters is seen just after the create, by the folder's watch: the file just made, empty
// and the run's own, is taken away again, and the one that is there is opened instead. Without
// a watch the folder is not read again: a name made by another program between the look and
// the create is not seen.
OpenResult PosixPlatform::MakeNew(std::string_view path, const Place& place, std::uint64_t key,
                                  std::size_t folder_end) {
  int fd = 0;
  do {
    fd = OpenAt(place.at, place.path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno != EEXIST) return OpenResult::Refused(RefusedCreate(errno));
    // Made by someone else since: use it as it is.
    const int existing = OpenHost(place, Access::kWrite);
    if (existing < 0) return OpenResult::Refused(Refusal(errno));
    return CheckAndKeepOpened(existing, Access::kWrite);
  }
  KeepHandle(fd, nullptr, Access::kWrite);
  const std::string_view folder = path.substr(0, folder_end);
  const std::string_view name = path.substr(folder_end + 1);
  if (names_.AddedToChanged(folder, name, key)) {
    const std::string folder_path(folder);
    if (const auto other = names_.OtherSpelling(folder_path, name, name)) {
      (void)unlinkat(place.at, place.path, 0);
      (void)Close(fd);
      const std::string other_path = folder_path + "/" + *other;
      const int existing = OpenHost(folders_.At(other_path), Access::kWrite);
      if (existing < 0) return OpenResult::Refused(Refusal(errno));
      return CheckAndKeepOpened(existing, Access::kWrite);
    }
  }
  return {fd, OsError::kNone, true};
}

// Makes the file a symbolic link to nothing leads to, through the link, as the system's own
// create does. A create through a link cannot be exclusive: what the create opens is taken
// as made only when it is a plain empty file that may be written, with nothing to lose;
// anything else came since and is opened as it is, by the rules of any opening.
OpenResult PosixPlatform::MakeThroughLink(std::string_view full_name, const std::string& link) {
  int fd = 0;
  do {
    const Place place = folders_.At(link);
    fd = openat(place.at, place.path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return OpenResult::Refused(RefusedCreate(errno));
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != 0 ||
      (status.st_mode & 0222) == 0) {
    close(fd);
    return Open(full_name, Access::kWrite, nullptr);
  }
  KeepHandle(fd, nullptr, Access::kWrite);
  return {fd, OsError::kNone, true};
}

// A handle just opened; `status` is nothing for a file just made, empty.
void PosixPlatform::KeepHandle(Handle handle, const struct stat* status, Access access) {
  const auto index = static_cast<std::size_t>(handle);
  if (handles_held_ <= index) MakeRoomForHandle(handle);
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

void PosixPlatform::MakeRoomForHandle(Handle handle) {
  try {
    GrowHandles(static_cast<std::size_t>(handle));
  } catch (const std::bad_alloc&) {
    close(handle);  // not kept: no one would give it back
    throw;
  }
}

IoResult PosixPlatform::Read(Handle handle, std::span<std::byte> into) {
  const auto index = static_cast<std::size_t>(handle);
  while (true) {
    const ssize_t n = read(handle, into.data(), into.size());
    if (n >= 0) {
      bool end = false;
      if (index < handles_held_) {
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
  if (index >= handles_held_) return IoResult::Refused(Refusal(EBADF));
  if (bytes.empty()) return {};
  // As a rule the system takes all the bytes at once.
  const ssize_t n = write(handle, bytes.data(), bytes.size());
  if (n >= 0 && static_cast<std::size_t>(n) == bytes.size()) [[likely]] {
    handles_[index].offset += n;
    return {bytes.size()};
  }
  return WriteOn(handle, bytes, n);
}

IoResult PosixPlatform::WriteOn(Handle handle, std::span<const std::byte> bytes, ssize_t first) {
  std::size_t done = 0;
  OsStatus status;
  for (ssize_t n = first;; n = write(handle, bytes.data() + done, bytes.size() - done)) {
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n == 0) {
      status = Refusal(OsError::kNoSpace, ENOSPC);
      break;
    } else if (errno != EINTR) {
      status = Refusal(errno);
      break;
    }
    if (done >= bytes.size()) break;
  }
  handles_[static_cast<std::size_t>(handle)].offset += static_cast<std::int64_t>(done);
  return IoResult::Refused(status, done);
}

OsStatus PosixPlatform::Truncate(Handle handle) {
  const auto index = static_cast<std::size_t>(handle);
  if (index >= handles_held_) return Refusal(EBADF);
  if (handles_[index].character_device) return {};
  // A pipe has nothing to cut, and refuses the cut with EINVAL.
  if (ftruncate(handle, handles_[index].offset) != 0 && errno != EINVAL) return Refusal(errno);
  return {};
}

OsStatus PosixPlatform::Close(Handle handle) {
  const auto index = static_cast<std::size_t>(handle);
  bool writing = false;
  if (index < handles_held_) {
    // Only a file read through views holds a window to give back.
    if (handles_[index].window.base != nullptr) (void)ReleaseWindow(handles_[index]);
    if (handles_[index].guard >= 0) bus_error_guard::Free(handles_[index].guard);
    writing = handles_[index].writing;
    handles_[index] = OpenHandle{};
  }
  // A failed close still frees the handle on Linux; it is not tried again.
  const int closed = close(handle);
  const int reason = closed != 0 ? errno : 0;
  // The file is whole: a signal held meanwhile ends the program now.
  if (writing) held_signals::Release();
  if (closed != 0 && reason != EINTR) return Refusal(reason);
  return {};
}

std::string PosixPlatform::Reason(SystemCode code) {
  if (code == kUnreadFolder) {
    return "not there as written, and the folder may not be read, so other spellings of the "
           "name could not be looked for";
  }
  return ErrnoText(code);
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
