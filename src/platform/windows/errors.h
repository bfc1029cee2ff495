#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace zul {

// What a Windows error means to the program.
[[nodiscard]] OsError FromSystemError(std::uint32_t error);

// A failing call's meaning and number, from the system's error.
[[nodiscard]] inline OsStatus Refusal(std::uint32_t system_error) {
  return {FromSystemError(system_error), system_error};
}
// A failing call whose meaning is known apart from the system's error.
[[nodiscard]] inline OsStatus Refusal(OsError error, std::uint32_t system_error) {
  return {error, system_error};
}

// The system's own words for its error, without the line end it ends them with, in code
// page 437; "" for no error.
[[nodiscard]] std::string SystemErrorText(std::uint32_t error);

}  // namespace zul
