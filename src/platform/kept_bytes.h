#pragma once

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/platform.h"

namespace zul::kept_bytes {

// The order in which a standard output's kept bytes and what follows them are written, the
// same on every system. `System` gives `WriteWhole(bytes, size)`, which writes to standard
// output, and `Hold()`/`Release()`, between which nothing can end the program, so that an
// ending that comes during a write out neither writes the bytes again nor loses them.

// Writes out what is kept and starts afresh.
template <typename System>
void WriteOut(const KeptRoom& room) {
  if (room.used->load(std::memory_order_relaxed) == 0) return;
  System::Hold();
  System::WriteWhole(room.bytes, room.used->load(std::memory_order_relaxed));
  room.used->store(0);
  System::Release();
}

// Adds the bytes to what is kept; bytes that do not fit after what is kept are written out
// with it first, and bytes larger than the whole room go at once.
template <typename System>
void Keep(const KeptRoom& room, std::string_view bytes) {
  std::size_t used = room.used->load(std::memory_order_relaxed);
  if (bytes.size() > room.size - used) {
    WriteOut<System>(room);
    used = 0;
  }
  if (bytes.size() > room.size) {
    System::Hold();
    System::WriteWhole(bytes.data(), bytes.size());
    System::Release();
    return;
  }
  std::memcpy(room.bytes + used, bytes.data(), bytes.size());
  room.used->store(used + bytes.size());
}

// Writes the bytes after what is kept, with it in one write where they fit in the room; with
// nothing kept, they go as they are.
template <typename System>
void WriteAfterKept(const KeptRoom& room, std::string_view bytes) {
  if (room.used->load(std::memory_order_relaxed) == 0) {
    System::WriteWhole(bytes.data(), bytes.size());
    return;
  }
  Keep<System>(room, bytes);
  WriteOut<System>(room);
}

}  // namespace zul::kept_bytes
