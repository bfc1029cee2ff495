#pragma once

#include <string>
#include <string_view>

#include "conventions/printable_text.h"

namespace zul {

// One line on standard error: "zul: " and the message, made printable.
void ReportProblem(std::string_view message);

}  // namespace zul
