#pragma once

#include "conventions/text.h"
#include "platform/platform.h"

namespace zul {

// Today's local date as "MM-DD-YYYY", read anew at every call.
[[nodiscard]] Text DateText(FileSystem& platform);

}  // namespace zul
