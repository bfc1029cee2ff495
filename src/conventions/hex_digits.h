#pragma once

#include <string_view>

namespace zul {

// The sixteen hexadecimal digits in upper case, each at its value: kHexDigits[0xB] is 'B'.
inline constexpr std::string_view kHexDigits = "0123456789ABCDEF";

}  // namespace zul
