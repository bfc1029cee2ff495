#pragma once

#include <string>
#include <string_view>

namespace zul {

// A name of the program's as the rest of zul's text is written, UTF-8: on Windows its
// code page 437 bytes become their characters; elsewhere it is the system's bytes as they are.
[[nodiscard]] std::string ShownName(std::string_view name);

// The text with every control byte written as \xNN, so that a file name cannot break a
// message line or send the terminal a command; on Windows in UTF-8, as ShownName gives it.
[[nodiscard]] std::string Printable(std::string_view text);

// One line on standard error: "zul: " and the message, made printable.
void ReportProblem(std::string_view message);

}  // namespace zul
