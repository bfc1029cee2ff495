#pragma once

#include <string_view>

#include "conventions/runtime.h"
#include "generator/header_layout.h"
#include "generator/program_variant.h"

namespace zul {

// One whole run: clear the screen, load the configuration, make every directory's header.
void RunGenerator(Runtime& run, const ProgramVariant& variant);

// Creates the header file, shows the progress line, writes the rows and closes the file.
void WriteHeaderFile(Runtime& run, const ProgramVariant& variant, std::string_view name,
                     const HeaderRows& rows);

}  // namespace zul
