#include "generator/count_formatting.h"

#include "conventions/format_number.h"

namespace zul {
namespace {

constexpr int kCountFile = 1;
constexpr std::string_view kCountName = "COUNT";

}  // namespace

CountTexts FormatCounts(Runtime& run, const ListingFigures& figures) {
  run.files.CreateForWriting(kCountFile, kCountName);
  run.files.WriteLine(kCountFile, FormatNumber("##,###", figures.files));
  run.files.WriteLine(kCountFile, FormatNumber("###,###", figures.thousands));
  run.files.CloseFile(kCountFile);
  // The header shows what the scratch file holds, read back as any other file is.
  run.files.OpenForReading(kCountFile, kCountName);
  CountTexts counts;
  counts.files = run.files.ReadLine(kCountFile);
  counts.kilobytes = run.files.ReadLine(kCountFile);
  run.files.CloseFile(kCountFile);
  return counts;
}

}  // namespace zul
