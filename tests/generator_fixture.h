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
#include "test_support.h"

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

// The standard configuration of these tests: three directories, no prefix.
inline std::string ThreeDirectoryConfig() {
  return Lines({"3", "First area", "Second area", "Third area", "", "Title", "Subtitle", "@X1F",
                "@X0E", "@X1E", "@X0A", "@X0C"});
}

}  // namespace zul::testing
