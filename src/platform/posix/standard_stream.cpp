/*
 * Passes the bytes unconverted to stdio; true may still leave them buffered.
 */
#include "platform/standard_stream.h"

#include <cstdio>

namespace zul {

bool WriteStandardStream(std::FILE* stream, std::string_view utf8) {
  return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
}

}  // namespace zul
