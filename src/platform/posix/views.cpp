// The POSIX platform's views of large disk files: windows of their pages, mapped and given
// back behind, guarded against the file's shrinking under them.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/posix/bus_error_guard.h"
#include "platform/posix/errors.h"
#include "platform/posix/platform.h"

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22  // Linux 5.14
#endif

namespace zul {

namespace {

// A view that failed, the file still read this way.
ViewResult RefusedView(OsStatus why) { return {{}, why.error, true, why.code}; }

}  // namespace

ViewResult PosixPlatform::View(Handle handle, std::size_t most) {
  const auto index = static_cast<std::size_t>(handle);
  if (index >= handles_held_) return {};
  OpenHandle& open = handles_[index];
  if (!open.viewed) {
    // Small files are read: a view's mapping costs more calls than a read or two.
    if (!open.regular || open.offset != 0 || open.size < kSmallestViewed) return {};
    open.guard = bus_error_guard::Take();
    if (open.guard < 0) return {};
    open.viewed = true;
  }
  if (most == 0) return RefusedView(CheckView(handle, open));
  const Window& window = open.window;
  if (window.base == nullptr ||
      open.offset >= window.start + static_cast<std::int64_t>(window.length)) {
    if (const OsStatus next = NextWindow(handle, open); next.error != OsError::kNone) {
      return RefusedView(next);
    }
    if (window.base == nullptr) return {{}, OsError::kNone, true};  // the end
  }
  const auto at = static_cast<std::size_t>(open.offset - window.start);
  const std::size_t n = std::min(most, window.length - at);
  open.offset += static_cast<std::int64_t>(n);
  return {{window.base + at, n}, OsError::kNone, true};
}

OpenResult PosixPlatform::ViewFrom(Handle handle, std::int64_t at) {
  const auto index = static_cast<std::size_t>(handle);
  if (index >= handles_held_ || !handles_[index].viewed) return {};
  const OpenHandle& open = handles_[index];
  if (at < 0 || at > open.size) return {};
  // A descriptor of its own, so that the second handle has a place of its own among them.
  const int second = fcntl(handle, F_DUPFD_CLOEXEC, 0);
  if (second < 0) return {};
  const int guard = bus_error_guard::Take();
  if (guard < 0) {
    close(second);
    return {};
  }
  const auto second_index = static_cast<std::size_t>(second);
  try {
    if (handles_held_ <= second_index) GrowHandles(second_index);
  } catch (const std::bad_alloc&) {
    bus_error_guard::Free(guard);
    close(second);
    return {};
  }
  OpenHandle& part = handles_[second_index];
  part = OpenHandle{};
  part.regular = true;
  part.offset = at;
  part.size = handles_[index].size;
  part.viewed = true;
  part.guard = guard;
  return {second, OsError::kNone, false, part.size};
}

IoResult PosixPlatform::ReadAt(Handle handle, std::int64_t offset, std::span<std::byte> into) {
  while (true) {
    const ssize_t n = pread(handle, into.data(), into.size(), offset);
    if (n >= 0) return {static_cast<std::size_t>(n)};
    if (errno != EINTR) return IoResult::Refused(Refusal(errno));
  }
}

OsStatus PosixPlatform::NextWindow(Handle handle, OpenHandle& open) {
  if (const OsStatus held = ReleaseWindow(open); held.error != OsError::kNone) return held;
  if (open.offset >= open.size) {
    // The end as the file was at the open: as it is now, which a read would have met.
    struct stat status {};
    if (fstat(handle, &status) != 0) return Refusal(errno);
    if (status.st_size < open.offset) return Refusal(OsError::kIo, EIO);
    if (status.st_size == open.offset) return {};
    open.size = status.st_size;
  }
  const std::int64_t start = open.offset - open.offset % static_cast<std::int64_t>(kViewWindow);
  const auto length =
      static_cast<std::size_t>(std::min(static_cast<std::int64_t>(kViewWindow), open.size - start));
  void* const base = mmap(nullptr, length, PROT_READ, MAP_SHARED, handle, start);
  if (base == MAP_FAILED) return Refusal(errno);
  // Every page mapped in one call, which costs less than a fault every few pages where the
  // cache holds the file in pages of 4 KiB, and no more where it holds it in large pieces; a
  // page the file no longer holds says so at once.
  if (madvise(base, length, MADV_POPULATE_READ) != 0 && errno == EFAULT) {
    munmap(base, length);
    return Refusal(OsError::kIo, EIO);
  }
  open.window = {static_cast<const std::byte*>(base), length, start};
  bus_error_guard::Guard(open.guard, open.window.base, length);
  return {};
}

OsStatus PosixPlatform::CheckView(Handle handle, const OpenHandle& open) {
  if (open.window.base != nullptr && bus_error_guard::Lost(open.guard))
    return Refusal(OsError::kIo, EIO);
  // A page cut short keeps its place in the mapping, its end as zeros: only the size tells.
  struct stat status {};
  if (fstat(handle, &status) != 0) return Refusal(errno);
  if (status.st_size < open.offset) return Refusal(OsError::kIo, EIO);
  return {};
}

OsStatus PosixPlatform::ReleaseWindow(OpenHandle& open) {
  if (open.window.base == nullptr) return {};
  const bool lost = bus_error_guard::Unguard(open.guard);
  munmap(const_cast<std::byte*>(open.window.base), open.window.length);
  open.window = {};
  if (lost) return Refusal(OsError::kIo, EIO);
  return {};
}

}  // namespace zul
