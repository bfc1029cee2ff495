#pragma once

#include <cstddef>

namespace zul::bus_error_guard {

// The pages of a file mapped for reading, guarded against the file's shrinking under them:
// a page that the file no longer holds raises SIGBUS when read, and the handler puts a page
// of zeros in its place and marks the window lost, so that the read goes on and the view
// that handed the page out reports the loss instead of the program ending. A fault outside
// every guarded window is the program's own, and ends it as it would have.

// A slot to guard a handle's windows in, with the handler in place; -1 when none is free.
int Take();
// The slot is no longer used.
void Free(int slot);
// The slot guards the window of `length` bytes at `base` from now on.
void Guard(int slot, const std::byte* base, std::size_t length);
// Whether a page of the slot's window was lost since it was guarded.
bool Lost(int slot);
// The slot guards no window any more; whether a page of the one it guarded was lost.
bool Unguard(int slot);

}  // namespace zul::bus_error_guard
