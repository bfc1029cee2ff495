#pragma once

#include <optional>

#include "conventions/run_time_condition.h"
#include "platform/platform.h"

namespace zul {

// What a refused open means. The refusals that name no reason of their own mean a missing
// file when reading (the lack of a free handle alike) and "Too many files" when opening an
// existing file for writing or creating one: `otherwise` says which. The system's lack of
// memory for the call is "Out of memory" whatever the open.
[[nodiscard]] Condition RefusedOpenCondition(OsError error, Condition otherwise);

// What a failed read, write, cut or close of a disk file or of a character device means; a
// write that stored less than it was handed is "Disk full" too.
[[nodiscard]] Condition FailedTransferCondition(OsError error, bool character_device);

}  // namespace zul
