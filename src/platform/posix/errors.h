#pragma once

#include "platform/platform.h"

namespace zul {

// What an errno from a call on a file means, for the conventions layer's conditions.
[[nodiscard]] OsError FromErrno(int error);

}  // namespace zul
