#pragma once

#include <string_view>

#include "conventions/runtime.h"
#include "generator/header_layout.h"
#include "generator/program_variant.h"
#include "generator/run_observer.h"

namespace zul {

// One whole run: clear the screen, load the configuration, make every directory's header.
// The observer hears of each step as it is done.
void RunGenerator(Runtime& run, const ProgramVariant& variant, RunObserver& observer);

// Creates the header file, shows the progress line, writes the rows and closes the file.
void WriteHeaderFile(Runtime& run, const ProgramVariant& variant, std::string_view name,
                     const HeaderRows& rows);

}  // namespace zul
