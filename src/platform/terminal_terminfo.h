#pragma once

#include <memory>

#include "platform/terminal_controls.h"

namespace zul {

// What a terminal is to the console.
enum class TerminalKind {
  kScreen,       // its description has a scroll region, cursor addressing and clearing
  kPlainText,    // no name, "dumb", or a description that lacks one of those
  kUndescribed,  // a name the terminfo database does not know, or no database at all
};

struct TerminalDescription {
  TerminalKind kind = TerminalKind::kUndescribed;
  std::unique_ptr<TerminalControls> controls;  // for a screen: the description's sequences
};

// Looks up the terminal called `name` (TERM's value, null when it is unset) in the terminfo
// database, for the terminal open on descriptor `fd`. Writes nothing, whatever it finds, and
// keeps nothing of the database's state once it returns.
[[nodiscard]] TerminalDescription DescribeTerminal(const char* name, int fd);

}  // namespace zul
