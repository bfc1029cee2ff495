#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zul {

// The full name as the wide API takes it, or nothing when the system cannot hold it.
[[nodiscard]] std::optional<std::wstring> SystemName(std::string_view full_name);

// Whether the drive of a full name ("X:...") is one the system has.
[[nodiscard]] bool DriveExists(std::string_view full_name);

}  // namespace zul
