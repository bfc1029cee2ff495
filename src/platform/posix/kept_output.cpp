#include "platform/posix/kept_output.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/posix/held_signals.h"

namespace zul::kept_output {
namespace {

// Room for some two thousand progress lines: a night of more is written out as it fills.
constexpr std::size_t kRoom = 64 * 1024;

// What the signal handler reads: the bytes below `length` are whole and stay as they are
// until it drops.
char kept[kRoom];
std::atomic<std::size_t> length{0};

static_assert(std::atomic<std::size_t>::is_always_lock_free);

// Standard output is for the person watching: a closed or full stream loses only what they
// would have seen, never a file.
void WriteWhole(const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(STDOUT_FILENO, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

const KeptRoom room{kept, kRoom, &length};

}  // namespace

const KeptRoom& Room() { return room; }

void Keep(std::string_view bytes) {
  std::size_t used = length.load(std::memory_order_relaxed);
  if (bytes.size() > kRoom - used) {
    WriteOut();
    used = 0;
  }
  if (bytes.size() > kRoom) {
    held_signals::Hold();
    WriteWhole(bytes.data(), bytes.size());
    held_signals::Release();
    return;
  }
  std::memcpy(kept + used, bytes.data(), bytes.size());
  length.store(used + bytes.size());
}

void WriteAfterKept(std::string_view bytes) {
  if (length.load(std::memory_order_relaxed) == 0) {
    WriteWhole(bytes.data(), bytes.size());
    return;
  }
  Keep(bytes);
  WriteOut();
}

void WriteOut() {
  if (length.load(std::memory_order_relaxed) == 0) return;
  // A signal in the write is held, so that its handler does not write the same bytes again;
  // it ends the program at the release, with nothing left kept.
  held_signals::Hold();
  WriteWhole(kept, length.load(std::memory_order_relaxed));
  length.store(0);
  held_signals::Release();
}

void WriteOutAtSignal() {
  const int saved = errno;
  WriteWhole(kept, length.load());
  errno = saved;
}

}  // namespace zul::kept_output
