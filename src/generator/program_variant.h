#pragma once

#include <string_view>

namespace zul {

// What tells the two programs apart.
struct ProgramVariant {
  bool end_last_row;             // the last header row ends with CR LF
  std::string_view module_name;  // as the failure report shows it, 8 characters
};

inline constexpr ProgramVariant kZul70{false, "ZUL70   "};
inline constexpr ProgramVariant kZul70X{true, "ZUL70X  "};

}  // namespace zul
