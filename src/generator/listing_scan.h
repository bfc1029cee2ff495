#pragma once

#include <string_view>

#include "conventions/runtime.h"
#include "generator/run_driver.h"

namespace zul {

// The file number every listing is read under.
inline constexpr int kReadFile = 1;

// Counts the file entries of the listing open as file 1, totals their sizes (columns 15 to
// 21), closes it, and leaves the total in whole thousands of bytes, half a thousand up.
void ScanListing(Runtime& run, GeneratorState& state);

// A line describes a file unless it is empty or starts with a blank or "%".
[[nodiscard]] inline bool IsFileEntry(std::string_view line) {
  return !line.empty() && line.front() != ' ' && line.front() != '%';
}

// The size a file entry gives: the value of its columns 15 to 21.
[[nodiscard]] double EntrySize(std::string_view line);

}  // namespace zul
