#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace zul {

// Where a name the run uses leads on disk.
struct NameLookup {
  std::string name;           // as the configuration or the program writes it
  std::string full_name;      // as the name rules expand it; empty when they refuse it
  NameResolution found;       // where the full name leads
  std::string refusal;        // why the name rules refuse the name, when they do
  int refusal_condition = 0;  // and the condition they raise for it
};

// Where a name leads, as the run would expand it and look it up: through the run's own
// platform, so that a file the run made in memory is found.
[[nodiscard]] NameLookup Look(FileSystem& dry, std::string_view name);

}  // namespace zul
