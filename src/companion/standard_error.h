#pragma once

#include <string>
#include <string_view>

#include "conventions/printable_text.h"

namespace zul {

// A name of the program's as the rest of zul's text is written, UTF-8: on Windows its
// code page 437 bytes become their characters; elsewhere it is the system's bytes as they are.
[[nodiscard]] std::string ShownName(std::string_view name);

// A text for one of zul's message lines: its names as ShownName writes them, then made
// printable as every message line of the programs is.
[[nodiscard]] std::string ShownText(std::string_view text);

// One line on standard error: "zul: " and the message, made printable.
void ReportProblem(std::string_view message);

// zul's exit status when the system has no memory left for it, whatever the command.
inline constexpr int kZulOutOfMemory = 7;
// "zul: out of memory" on standard error, written without taking any; returns
// kZulOutOfMemory.
[[nodiscard]] int ReportOutOfMemory();

}  // namespace zul
