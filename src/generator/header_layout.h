#pragma once

#include <array>
#include <string_view>

#include "conventions/runtime.h"
#include "generator/run_driver.h"

namespace zul {

// The seven rows of an empty header, in code page 437.
[[nodiscard]] const std::array<std::string_view, kHeaderRowCount>& HeaderTemplates();

// Puts the rows back to their templates.
void ResetHeaderLines(GeneratorState& state);

// Places the titles, the directory's number and description, the counts, the date and the
// colour codes into the rows of directory i.
void BuildHeader(Runtime& run, GeneratorState& state, int i);

}  // namespace zul
