#include "generator/count_formatting.h"

#include "conventions/format_number.h"

namespace zul {
namespace {

constexpr int kCountFile = 1;
constexpr std::string_view kCountName = "COUNT";

}  // namespace

void FormatCounts(Runtime& run, GeneratorState& state) {
  run.files.CreateForWriting(kCountFile, kCountName);
  run.files.WriteLine(kCountFile, FormatNumber("##,###", state.file_count));
  run.files.WriteLine(kCountFile, FormatNumber("###,###", state.byte_total));
  run.files.CloseFile(kCountFile);
  // The header shows what the scratch file holds, read back as any other file is.
  run.files.OpenForReading(kCountFile, kCountName);
  state.count_text = run.files.ReadLine(kCountFile);
  state.kilobyte_text = run.files.ReadLine(kCountFile);
  run.files.CloseFile(kCountFile);
}

}  // namespace zul
