#include "generator/count_formatting.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "conventions/format_number.h"

namespace zul {
namespace {

constexpr int kCountFile = 1;

// The line as WriteLine writes it, a line as long as its pattern (every number that fits)
// copied as a block of that length.
template <std::size_t kUsualLength>
void WriteNumberLine(TextFiles& files, const std::string& line) {
  if (line.size() == kUsualLength) {
    files.WriteLine(kCountFile, std::string_view(line.data(), kUsualLength));
  } else {
    files.WriteLine(kCountFile, line);
  }
}

}  // namespace

CountTexts FormatCounts(Runtime& run, const ListingFigures& figures) {
  run.files.CreateForWriting(kCountFile, kCountFileName);
  WriteNumberLine<6>(run.files, FormatNumber("##,###", figures.files));
  WriteNumberLine<7>(run.files, FormatNumber("###,###", figures.thousands));
  run.files.CloseFile(kCountFile);
  // The header shows what the scratch file holds, read back as any other file is.
  run.files.OpenForReading(kCountFile, kCountFileName);
  // The count's line first, then the thousands' line, each text made in its place.
  CountTexts counts{run.files.ReadLine(kCountFile), run.files.ReadLine(kCountFile)};
  run.files.CloseFile(kCountFile);
  return counts;
}

}  // namespace zul
