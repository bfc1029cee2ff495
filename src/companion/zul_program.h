#pragma once

#include <span>
#include <string_view>

#include "platform/platform.h"

namespace zul {

// One run of `zul` with the arguments after its name: the command they ask for, or the
// help, the version or the one line that says what is wrong with them. Returns the exit
// status: 2 for a command line that asks for nothing zul does.
[[nodiscard]] int RunZul(std::span<const std::string_view> arguments, Platform& platform,
                         std::string_view version);

}  // namespace zul
