#include "platform/posix/folder_watch.h"

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>

#include "platform/posix/unwaited_close.h"

namespace zul {
namespace {

// Every change of a folder's names, and of the folder itself.
constexpr std::uint32_t kNameChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// The file systems whose every change goes through this machine, by their statfs magic:
// ext2/3/4, xfs, btrfs, tmpfs, f2fs. The magic is 32 bits wide, whatever the width of the
// field that holds it (a signed 32-bit one on 32-bit ARM).
constexpr std::uint32_t kLocalFileSystems[] = {0xEF53, 0x58465342, 0x9123683E, 0x01021994,
                                               0xF2F52010};

// How long an instance lives before it may be let go without waiting for its teardown.
constexpr std::chrono::milliseconds kLongLived{5};

}  // namespace

FolderWatch::FolderWatch(bool enabled) : enabled_(enabled) {}

FolderWatch::~FolderWatch() {
  if (instance_ < 0) return;
  // An instance let go without waiting still counts against the user's instances until the
  // kernel has torn it down, which it does at about one a millisecond: only one that lived
  // five times that long is let go so. Runs that follow one another then leave no more behind
  // than the kernel keeps up with, and the user's other programs still get theirs.
  if (std::chrono::steady_clock::now() - made_ >= kLongLived) {
    CloseUnwaited(instance_);
  } else {
    close(instance_);
  }
}

bool FolderWatch::IsLocal(const char* path) {
  struct statfs system {};
  if (statfs(path, &system) != 0) return false;
  const auto type = static_cast<std::uint32_t>(system.f_type);
  return std::find(std::begin(kLocalFileSystems), std::end(kLocalFileSystems), type) !=
         std::end(kLocalFileSystems);
}

FolderWatch::Watched* FolderWatch::Find(int watch) {
  for (Watched& watched : watched_) {
    if (watched.watch == watch) return &watched;
  }
  return nullptr;
}

int FolderWatch::Start(const char* path) {
  if (!enabled_) return -1;
  if (instance_ < 0) {
    instance_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (instance_ < 0) {
      enabled_ = false;  // no instance left: none for the rest of the run
      return -1;
    }
    made_ = std::chrono::steady_clock::now();
  }
  if (!IsLocal(path)) return -1;
  // IN_ONLYDIR: the path must still be a folder; IN_MASK_CREATE is not asked for, so that a
  // folder watched under another path shares its watch.
  const int watch = inotify_add_watch(instance_, path, kNameChanges | IN_ONLYDIR);
  if (watch < 0) return -1;
  // What came before this look is of no more interest: the folder is about to be read.
  TakeEvents();
  Watched* watched = Find(watch);
  if (watched == nullptr) {
    watched_.push_back({watch, 0, false, {}});
    watched = &watched_.back();
  }
  ++watched->users;
  watched->changed = false;
  watched->made.clear();
  return watch;
}

void FolderWatch::Stop(int watch) {
  Watched* watched = Find(watch);
  if (watched == nullptr || --watched->users > 0) return;
  (void)inotify_rm_watch(instance_, watch);
  watched_.erase(watched_.begin() + (watched - watched_.data()));
}

bool FolderWatch::Unchanged(int watch) {
  if (watch < 0) return false;
  TakeEvents();
  const Watched* watched = Find(watch);
  return watched != nullptr && !watched->changed;
}

void FolderWatch::Made(int watch, std::string_view name) {
  Watched* watched = Find(watch);
  if (watched != nullptr && !watched->changed) watched->made.emplace_back(name);
}

void FolderWatch::TakeEvents() {
  // Whether an event's name, which ends at the first NUL of its `room` bytes, is `own`: the
  // NUL just after the bytes of `own`, and none among them. Eight bytes at a time, as it is
  // asked at every create the run makes; the last, shorter piece by a load that may overlap
  // the bytes before, never past the name's room.
  const auto is_own = [](const char* name, std::size_t room, const std::string& own) {
    const std::size_t size = own.size();
    if (size >= room || name[size] != '\0') return false;
    if (size < 8) {
      for (std::size_t k = 0; k < size; ++k) {
        if (name[k] != own[k] || name[k] == '\0') return false;
      }
      return true;
    }
    const auto same_piece = [&](std::size_t at) {
      constexpr std::uint64_t kOnes = 0x0101010101010101;
      constexpr std::uint64_t kHigh = 0x8080808080808080;
      std::uint64_t piece;
      std::uint64_t own_piece;
      std::memcpy(&piece, name + at, 8);
      std::memcpy(&own_piece, own.data() + at, 8);
      // (v - 01h...) & ~v & 80h... is not 0 exactly where some byte of v is 0.
      return piece == own_piece && ((piece - kOnes) & ~piece & kHigh) == 0;
    };
    for (std::size_t at = 0; at + 8 < size; at += 8) {
      if (!same_piece(at)) return false;
    }
    return same_piece(size - 8);
  };
  alignas(inotify_event) char buffer[4096];
  while (true) {
    const ssize_t n = read(instance_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // EAGAIN: nothing more. Anything else leaves the events unknown: trust no watch.
      if (n == 0 || errno != EAGAIN) {
        for (Watched& watched : watched_) watched.changed = true;
      }
      return;
    }
    // Every event queued when the read was made is in what it gave, unless the buffer was too
    // full to be sure: one that came after it is no different from one that comes after the
    // next look, and is taken in then.
    const bool whole =
        static_cast<std::size_t>(n) + sizeof(inotify_event) + NAME_MAX + 1 <= sizeof buffer;
    for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* const name = buffer + at + sizeof event;
      at += sizeof event + event.len;
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        for (Watched& watched : watched_) watched.changed = true;
        continue;
      }
      Watched* watched = Find(event.wd);
      if (watched == nullptr || watched->changed) continue;
      // The run's own creates come in the order they were made.
      if ((event.mask & (IN_CREATE | IN_ISDIR)) == IN_CREATE && !watched->made.empty() &&
          is_own(name, event.len, watched->made.front())) {
        watched->made.erase(watched->made.begin());
        continue;
      }
      watched->changed = true;  // another program's change, IN_IGNORED among them
      watched->made.clear();
    }
    if (whole) return;
  }
}

}  // namespace zul
