#include "platform/terminal_terminfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Last, and in this file alone: it defines a macro for every capability's long name
// (lines, columns, clear_screen, ...), and none of those may be used as a name below.
#include <term.h>

namespace zul {
namespace {

// The entry's string for a capability, or nothing where it has none.
std::optional<std::string> Capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(std::intptr_t{-1}))
    return std::nullopt;
  return std::string(value);
}

// Drops the padding, "$<5>" or "$<2*/>": delays that slow serial terminals needed after a
// command, to be made by the writer and never to be sent.
std::string WithoutPadding(std::string_view bytes) {
  std::string sent;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    if (bytes[k] == '$' && k + 1 < bytes.size() && bytes[k + 1] == '<') {
      const std::size_t end = bytes.find('>', k + 2);
      if (end != std::string_view::npos &&
          bytes.substr(k + 2, end - k - 2).find_first_not_of("0123456789.*/") ==
              std::string_view::npos) {
        k = end;
        continue;
      }
    }
    sent.push_back(bytes[k]);
  }
  return sent;
}

// A parameterised capability with its two parameters put in.
std::string WithParameters(const std::string& format, int first, int second) {
  const char* text = tiparm(format.c_str(), first, second);
  return text == nullptr ? std::string() : WithoutPadding(text);
}

// The capabilities the console uses, copied out of the entry and named by their short
// names (the long ones are the header's macros). terminfo counts rows and columns from 0.
struct Capabilities {
  std::optional<std::string> csr;    // scrolling confined to a region
  std::optional<std::string> cup;    // the cursor to a row and column
  std::optional<std::string> clear;  // blank screen, cursor home
  std::optional<std::string> ed;     // blank from the cursor to the end of the screen
  std::optional<std::string> sgr0;   // every attribute off
  std::optional<std::string> op;     // the default colour pair
  std::optional<std::string> sc;     // keep the cursor
  std::optional<std::string> rc;     // bring it back
};

class TerminfoControls final : public TerminalControls {
 public:
  explicit TerminfoControls(Capabilities entry) : entry_(std::move(entry)) {}

  [[nodiscard]] std::string DefaultRendition() const override {
    return Plain(entry_.sgr0) + Plain(entry_.op);
  }
  [[nodiscard]] std::string ScrollRegion(int top, int bottom) const override {
    return WithParameters(*entry_.csr, top - 1, bottom - 1);
  }
  [[nodiscard]] std::string WholeScreenScrolls(int rows) const override {
    return ScrollRegion(1, rows);
  }
  [[nodiscard]] std::string ClearScreen() const override {
    if (entry_.clear) return Plain(entry_.clear);
    return CursorTo(1, 1) + Plain(entry_.ed);
  }
  [[nodiscard]] std::string CursorTo(int row, int column) const override {
    return WithParameters(*entry_.cup, row - 1, column - 1);
  }
  [[nodiscard]] std::string SaveCursor() const override {
    return entry_.rc ? Plain(entry_.sc) : std::string();
  }
  [[nodiscard]] std::string RestoreCursor() const override {
    return entry_.sc ? Plain(entry_.rc) : std::string();
  }

 private:
  static std::string Plain(const std::optional<std::string>& capability) {
    return capability ? WithoutPadding(*capability) : std::string();
  }

  Capabilities entry_;
};

}  // namespace

TerminalDescription DescribeTerminal(const char* name, int fd) {
  if (name == nullptr || *name == '\0' || std::string_view(name) == "dumb") {
    return {TerminalKind::kPlainText, nullptr};
  }
  TERMINAL* const before = cur_term;
  // Given somewhere to put its verdict, setupterm reports through it and prints nothing.
  int verdict = 0;
  if (setupterm(name, fd, &verdict) != 0) {
    (void)set_curterm(before);
    // 1: the entry is there, but for a terminal that prints on paper.
    return {verdict == 1 ? TerminalKind::kPlainText : TerminalKind::kUndescribed, nullptr};
  }
  Capabilities entry;
  entry.csr = Capability("csr");
  entry.cup = Capability("cup");
  entry.clear = Capability("clear");
  entry.ed = Capability("ed");
  entry.sgr0 = Capability("sgr0");
  entry.op = Capability("op");
  entry.sc = Capability("sc");
  entry.rc = Capability("rc");
  TERMINAL* const looked_up = set_curterm(before);
  del_curterm(looked_up);

  if (!entry.csr || !entry.cup || (!entry.clear && !entry.ed)) {
    return {TerminalKind::kPlainText, nullptr};
  }
  return {TerminalKind::kScreen, std::make_unique<TerminfoControls>(std::move(entry))};
}

}  // namespace zul
