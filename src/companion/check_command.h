#pragma once

#include <cstdio>

#include "companion/command_line.h"
#include "companion/view_command.h"
#include "platform/platform.h"

namespace zul {

// A dry run of ZUL70 in the request's folder (the current one when it names none) over the
// system's platform, with every change kept in memory, and the report of what the run would
// do on `output`; with `show`, the header it would write for that directory drawn after
// it, as `zul view` draws it. Colours follow the request and the environment as view's do.
// Returns the exit status: 0 when the run would end normally, 1 when it would stop at a
// failure, 2 when the check cannot run (no such folder), its output fails, or the header
// asked for is beyond the configuration's directories.
[[nodiscard]] int RunCheck(const CheckRequest& request, Platform& system,
                           const ColourEnvironment& environment, std::FILE* output);

}  // namespace zul
