#pragma once

#include <string>
#include <string_view>

namespace zul {

// The text with every control byte written as \xNN, so that a file name cannot break a
// message line or send the terminal a command.
[[nodiscard]] std::string Printable(std::string_view text);

// One line on standard error: "zul: " and the message, made printable.
void ReportProblem(std::string_view message);

}  // namespace zul
