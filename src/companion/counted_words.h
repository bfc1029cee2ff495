#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zul {

// "1 line", "3 lines": a count and the word for it.
[[nodiscard]] inline std::string Plural(std::uint64_t count, std::string_view one,
                                        std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace zul
