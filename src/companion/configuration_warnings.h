#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "generator/configuration.h"
#include "platform/platform.h"

namespace zul {

// What in the configuration the run takes without complaint but a user most likely did not
// mean. `dry` is the run's own platform, through which a path prefix is looked up.
[[nodiscard]] std::vector<std::string> ConfigurationWarnings(FileSystem& dry,
                                                             const Configuration& configuration);

// The warning for a file read with LF line ends alone, as that many lines.
[[nodiscard]] std::string LfWarning(std::uint64_t lines);

}  // namespace zul
