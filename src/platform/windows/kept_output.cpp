#include "platform/windows/kept_output.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "platform/kept_bytes.h"
#include "platform/windows/console_control.h"

namespace zul::kept_output {
namespace {

// Room for some two thousand progress lines: a night of more is written out as it fills.
constexpr std::size_t kRoom = 64 * 1024;

// What the control handler's thread reads: the bytes below `length` are whole and stay as they
// are until it drops.
char kept[kRoom];
std::atomic<std::size_t> length{0};
std::atomic<HANDLE> output{nullptr};
// The end of the program has written out what was kept: the handler's thread and the program's
// may both come to it.
std::atomic<bool> written_at_end{false};

// Standard output is for the person watching: a closed or full stream loses only what they
// would have seen, never a file.
void WriteWhole(const char* bytes, std::size_t size) {
  const HANDLE handle = output.load();
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  while (size > 0) {
    DWORD written = 0;
    const auto n = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
    if (WriteFile(handle, bytes, n, &written, nullptr) == 0 || written == 0) return;
    bytes += written;
    size -= written;
  }
}

const KeptRoom room{kept, kRoom, &length};

// An event in the write waits for it; it ends the program at the release, with nothing left
// kept.
struct System {
  static void Hold() { console_control::Hold(); }
  static void Release() { console_control::Release(); }
  static void WriteWhole(const char* bytes, std::size_t size) {
    kept_output::WriteWhole(bytes, size);
  }
};

}  // namespace

void SetOutput(HANDLE handle) { output.store(handle); }

const KeptRoom& Room() { return room; }

void Keep(std::string_view bytes) { kept_bytes::Keep<System>(room, bytes); }

void WriteAfterKept(std::string_view bytes) { kept_bytes::WriteAfterKept<System>(room, bytes); }

void WriteOut() { kept_bytes::WriteOut<System>(room); }

void WriteOutAtControl() {
  if (written_at_end.exchange(true)) return;
  WriteWhole(kept, length.load());
}

}  // namespace zul::kept_output
