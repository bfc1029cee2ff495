#pragma once

#include "companion/check_findings.h"
#include "platform/platform.h"

namespace zul {

// What the run would meet at a directory it does not reach, told from the name lookups and
// the system's probe alone: nothing there is read or opened. `dry` is the run's own
// platform. Each adds its warnings to the directory's.

// At the listing: the condition its open would raise.
void ProbeListing(FileSystem& dry, DirectoryFindings& directory);
// At the header: whether the run could write it.
void ProbeHeader(FileSystem& dry, DirectoryFindings& directory);

}  // namespace zul
