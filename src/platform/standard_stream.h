#pragma once

#include <cstdio>
#include <string_view>

namespace zul {

// Writes zul's text, UTF-8, to standard output or standard error. On a Windows console the
// text is shown through the console's wide-character call, so that neither the console's
// code page nor how the text is cut into writes can spoil a line character; anywhere else,
// and on every other system, the bytes go on as they are. False, with errno set, when not
// all of it could be handed on.
bool WriteStandardStream(std::FILE* stream, std::string_view utf8);

}  // namespace zul
