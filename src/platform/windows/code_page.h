#pragma once

#include <string>
#include <string_view>

#include "platform/host_names.h"

namespace zul {

// Bytes of code page 437, in which names and the console's bytes are whatever the system's
// code pages are, as the wide characters the system takes.
[[nodiscard]] std::wstring WideFromCodePage437(std::string_view bytes);

// The text in code page 437, "?" where a character has no byte there.
[[nodiscard]] inline std::string CodePage437Of(std::wstring_view wide) {
  bool lossless = true;
  return CodePage437FromWide(wide, lossless);
}

}  // namespace zul
