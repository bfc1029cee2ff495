#pragma once

#include "conventions/runtime.h"
#include "generator/run_driver.h"

namespace zul {

// Writes the count and the thousands, formatted, to the scratch file "COUNT" and reads them
// back as the texts the header shows.
void FormatCounts(Runtime& run, GeneratorState& state);

}  // namespace zul
