#pragma once

#include <array>

#include "conventions/runtime.h"
#include "conventions/text.h"
#include "generator/program_variant.h"

namespace zul {

inline constexpr int kHeaderRowCount = 7;

// The generator's state for the whole run.
struct GeneratorState {
  TextTable config_lines;  // slot k holds line k of the configuration; slot 0 stays empty
  int config_line_count = 0;
  int directory_count = 0;
  Text listing_path;
  Text title_text;
  Text subtitle_text;
  TextTable directory_number_text;
  TextTable directory_title;
  double file_count = 0;
  double byte_total = 0;
  Text count_text;
  Text kilobyte_text;
  std::array<Text, kHeaderRowCount> header_lines;

  // Line k of the configuration; a line the file did not have is empty.
  [[nodiscard]] const Text& ConfigLine(int k) const;
};

// One whole run: clear the screen, load the configuration, make every directory's header.
void RunGenerator(Runtime& run, const ProgramVariant& variant);

void LoadConfiguration(Runtime& run, GeneratorState& state);
void ProcessDirectory(Runtime& run, const ProgramVariant& variant, GeneratorState& state, int i);
void WriteHeaderFile(Runtime& run, const ProgramVariant& variant, const GeneratorState& state,
                     int i);

// The listing and header file names of directory i, as the configuration forms them.
[[nodiscard]] Text ListingFileName(const GeneratorState& state, int i);
[[nodiscard]] Text HeaderFileName(const GeneratorState& state, int i);

}  // namespace zul
