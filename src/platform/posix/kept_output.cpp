#include "platform/posix/kept_output.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/kept_bytes.h"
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

// A signal in the write is held, so that its handler does not write the same bytes again;
// it ends the program at the release, with nothing left kept.
struct System {
  static void Hold() { held_signals::Hold(); }
  static void Release() { held_signals::Release(); }
  static void WriteWhole(const char* bytes, std::size_t size) {
    kept_output::WriteWhole(bytes, size);
  }
};

}  // namespace

const KeptRoom& Room() { return room; }

void Keep(std::string_view bytes) { kept_bytes::Keep<System>(room, bytes); }

void WriteAfterKept(std::string_view bytes) { kept_bytes::WriteAfterKept<System>(room, bytes); }

void WriteOut() { kept_bytes::WriteOut<System>(room); }

void WriteOutAtSignal() {
  const int saved = errno;
  WriteWhole(kept, length.load());
  errno = saved;
}

}  // namespace zul::kept_output
