#pragma once

// What every harness shares: a way to stop with a readable message, and a way to show
// bytes so that a failing input can be read off the log and turned into a unit test.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

#include "conventions/run_time_condition.h"
#include "test_support.h"

namespace zul::fuzz {

// Bytes as a C++ string literal would spell them, ready to paste into a unit test.
inline std::string Shown(std::string_view bytes) {
  std::string out = "\"";
  bool after_escape = false;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    const bool hex_digit =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (after_escape && hex_digit) out += "\"\"";  // end the escape before a digit
    after_escape = false;
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (byte >= 0x20 && byte < 0x7F) {
      out.push_back(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
      after_escape = true;
    }
  }
  out.push_back('"');
  return out;
}

// A disagreement with the reference: the message goes to the log and libFuzzer keeps the
// input that caused it.
[[noreturn]] inline void Fail(const std::string& message) {
  std::fprintf(stderr, "\n*** %s\n", message.c_str());
  std::abort();
}

inline void Check(bool holds, const std::string& message) {
  if (!holds) Fail(message);
}

// The same, with the message made only on failure: for checks inside a harness's loops.
template <typename MakeMessage>
requires std::is_invocable_r_v<std::string, MakeMessage>
void Check(bool holds, MakeMessage&& make_message) {
  if (!holds) Fail(make_message());
}

using testing::ConditionOf;

}  // namespace zul::fuzz
