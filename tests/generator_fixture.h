#pragma once

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "fake_platform.h"
#include "generator/program.h"
#include "generator/program_variant.h"

namespace zul::testing {

// Lines joined with CR LF, the last one ended too: a configuration or a listing.
inline std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const auto line : lines) {
    text.append(line);
    text.append("\r\n");
  }
  return text;
}

// A listing line with the size right-aligned in columns 15 to 21.
inline std::string Entry(std::string_view name, std::string_view size) {
  std::string line(name);
  line.resize(14, ' ');
  std::string field(size);
  if (field.size() < 7) field.insert(0, 7 - field.size(), ' ');
  return line + field + " 01-01-94 a file";
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes as a reader can compare them: printable ASCII as it is, everything else as
// <XX>, and each CR LF ending a line of the dump.
inline std::string Readable(std::string_view bytes) {
  std::ostringstream out;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    const auto byte = static_cast<unsigned char>(bytes[k]);
    if (byte == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n') {
      out << "<CR><LF>\n";
      ++k;
    } else if (byte >= 0x20 && byte < 0x7F) {
      out << static_cast<char>(byte);
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out << '<' << kHex[byte >> 4] << kHex[byte & 0xF] << '>';
    }
  }
  return out.str();
}

// The standard configuration of these tests: three directories, no prefix.
inline std::string ThreeDirectoryConfig() {
  return Lines({"3", "First area", "Second area", "Third area", "", "Title", "Subtitle", "@X1F",
                "@X0E", "@X1E", "@X0A", "@X0C"});
}

}  // namespace zul::testing
