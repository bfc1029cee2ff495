#pragma once

#include <string>

#include "platform/platform.h"

namespace zul {

// What an errno from a call on a file means, for the conventions layer's conditions.
[[nodiscard]] OsError FromErrno(int error);

// A failing call's meaning and number, from its errno.
[[nodiscard]] inline OsStatus Refusal(int system_error) {
  return {FromErrno(system_error), static_cast<SystemCode>(system_error)};
}
// A failing call whose meaning is known apart from its errno.
[[nodiscard]] inline OsStatus Refusal(OsError error, int system_error) {
  return {error, static_cast<SystemCode>(system_error)};
}

// The system's words for an errno, as strerror gives them; "" for 0.
[[nodiscard]] std::string ErrnoText(SystemCode code);

}  // namespace zul
