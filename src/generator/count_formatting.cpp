#include "generator/count_formatting.h"

#include "conventions/format_number.h"

namespace zul {
namespace {

constexpr int kCountFile = 1;

}  // namespace

CountTexts FormatCounts(Runtime& run, const ListingFigures& figures) {
  run.files.CreateForWriting(kCountFile, kCountFileName);
  run.files.WriteLine(kCountFile, FormatNumber("##,###", figures.files));
  run.files.WriteLine(kCountFile, FormatNumber("###,###", figures.thousands));
  run.files.CloseFile(kCountFile);
  // The header shows what the scratch file holds, read back as any other file is.
  run.files.OpenForReading(kCountFile, kCountFileName);
  // The count's line first, then the thousands' line, each text made in its place.
  CountTexts counts{run.files.ReadLine(kCountFile), run.files.ReadLine(kCountFile)};
  run.files.CloseFile(kCountFile);
  return counts;
}

}  // namespace zul
