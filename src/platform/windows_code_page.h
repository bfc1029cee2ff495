#pragma once

#include <string>
#include <string_view>

namespace zul {

// Bytes of code page 437, in which names and the console's bytes are whatever the system's
// code pages are, as the wide characters the system takes.
[[nodiscard]] std::wstring WideFromCodePage437(std::string_view bytes);

}  // namespace zul
