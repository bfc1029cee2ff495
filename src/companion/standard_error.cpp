/*
 * Prepares messages for standard error: ReportProblem passes its text through ShownText, and so
 * ShownName, before writing, while ReportOutOfMemory bypasses both.
 */
#include "companion/standard_error.h"

#include <cstdint>
#include <cstdio>

#include "companion/code_page_437.h"
#include "platform/host_names.h"
#include "platform/standard_stream.h"

namespace zul {

std::string ShownName(std::string_view name) {
  if constexpr (!kHostNamesInCodePage437) return std::string(name);
  std::string shown;
  shown.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<std::uint8_t>(c);
    // ASCII bytes are already UTF-8; a higher one grows, as 0x81 becomes the two bytes of ü.
    if (byte < 0x80) {
      shown += c;
    } else {
      shown += Cp437Utf8(byte);
    }
  }
  return shown;
}

std::string ShownText(std::string_view text) { return Printable(ShownName(text)); }

int ReportOutOfMemory() {
  // A literal needs no heap, whereas building a std::string here could throw again.
  constexpr std::string_view kLine = "zul: out of memory\n";
  (void)std::fwrite(kLine.data(), 1, kLine.size(), stderr);
  return kZulOutOfMemory;
}

void ReportProblem(std::string_view message) {
  const std::string line = "zul: " + ShownText(message) + "\n";
  (void)WriteStandardStream(stderr, line);
}

}  // namespace zul
