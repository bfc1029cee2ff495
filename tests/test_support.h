#pragma once

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "conventions/run_time_condition.h"

namespace zul::testing {

// The condition a call raises, or 0 when it raises none.
template <typename Call>
int ConditionOf(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const RunTimeCondition& raised) {
    return raised.number();
  }
  return 0;
}

// The bytes as a reader can tell them apart: in quotes, printable ASCII as it is and every
// other byte as \xNN. `whole` shows every byte and starts a new row after each CR LF, for
// comparing files row by row; otherwise the middle of a long text is left out, so that a
// failing case can be told apart at a glance.
inline std::string Shown(std::string_view text, bool whole = false) {
  constexpr std::size_t kShownEnds = 24;
  const bool elided = !whole && text.size() > 2 * kShownEnds;
  std::ostringstream out;
  out << '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (elided && i == kShownEnds) {
      out << "...";
      i = text.size() - kShownEnds;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte >= 0x7F) {
      out << "\\x" << std::hex << std::setw(2) << std::setfill('0') << unsigned{byte} << std::dec;
    } else {
      out << text[i];
    }
    if (whole && byte == '\n' && i > 0 && text[i - 1] == '\r') out << "\n";
  }
  out << '"';
  if (elided) out << " (" << text.size() << " bytes)";
  return out.str();
}

inline std::string ShownWhole(std::string_view text) { return Shown(text, true); }

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A listing entry: the name in columns 1 to 14, the size right-aligned in 15 to 21 (a longer
// size runs on), then a date and a description.
inline std::string Entry(std::string_view name, std::string_view size) {
  std::string line(name);
  line.resize(14, ' ');
  line.append(7 - std::min<std::size_t>(7, size.size()), ' ');
  return line + std::string(size) + " 01-01-94 a file";
}

// How many failure reports standard output holds.
inline int ReportCount(std::string_view output) {
  int count = 0;
  for (auto at = output.find(" in module "); at != std::string_view::npos;
       at = output.find(" in module ", at + 1)) {
    ++count;
  }
  return count;
}

}  // namespace zul::testing
