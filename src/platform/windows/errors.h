#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace zul {

// What a Windows error means to the program.
[[nodiscard]] OsError FromSystemError(std::uint32_t error);

// The system's own words for its error, without the line end it ends them with, in code
// page 437; "" for no error.
[[nodiscard]] std::string SystemErrorText(std::uint32_t error);

}  // namespace zul
