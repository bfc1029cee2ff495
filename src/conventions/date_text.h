#pragma once

#include <string>

#include "conventions/text.h"
#include "platform/platform.h"

namespace zul {

// Today's local date as "MM-DD-YYYY", read anew at every call. The bytes of the last date
// are kept and used again while the date stays the same.
[[nodiscard]] Text DateText(FileSystem& platform);

// The bytes of a date made anew, without the kept ones.
[[nodiscard]] std::string DateTextBySteps(const CalendarDate& date);

}  // namespace zul
