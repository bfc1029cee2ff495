#pragma once

#include <string_view>

#include "platform/platform.h"

namespace zul::kept_output {

// The console's bytes for a standard output that is not a terminal, kept in room that is
// there before the run starts, so that keeping them never asks for memory, and written out
// in one piece: when the room is full, before anything else goes to either stream, before a
// wait, at the end of the run, and as a signal ends the program.

// The room itself, which bytes may be added to directly.
[[nodiscard]] const KeptRoom& Room();
// Adds the bytes to what is kept; bytes that do not fit after what is kept are written out
// with it first, and bytes larger than the whole room go at once.
void Keep(std::string_view bytes);
// Writes the bytes after what is kept, with it in one write where they fit in the room; with
// nothing kept, they go as they are.
void WriteAfterKept(std::string_view bytes);
// Writes out what is kept and starts afresh. A signal that comes meanwhile waits for the end
// of the write, so that no byte is written twice nor lost.
void WriteOut();
// What is kept, written out from the handler of a signal that ends the program: calls safe
// in a signal handler only.
void WriteOutAtSignal();

}  // namespace zul::kept_output
