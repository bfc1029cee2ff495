#pragma once

#include <iomanip>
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

// Bytes in quotes with the control and high bytes made visible as \xNN, and the middle of a
// long text left out, so that a failing case can be told apart at a glance.
inline std::string Shown(std::string_view text) {
  constexpr std::size_t kShownEnds = 24;
  const bool long_text = text.size() > 2 * kShownEnds;
  std::ostringstream out;
  out << '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (long_text && i == kShownEnds) {
      out << "...";
      i = text.size() - kShownEnds;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte >= 0x7F) {
      out << "\\x" << std::hex << std::setw(2) << std::setfill('0') << unsigned{byte} << std::dec;
    } else {
      out << text[i];
    }
  }
  out << '"';
  if (long_text) out << " (" << text.size() << " bytes)";
  return out.str();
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
