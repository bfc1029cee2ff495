#include "generator/run_driver.h"

#include "conventions/number_conversion.h"
#include "conventions/run_time_condition.h"
#include "generator/count_formatting.h"
#include "generator/header_layout.h"
#include "generator/listing_scan.h"

namespace zul {
namespace {

constexpr int kConfigFile = 1;
constexpr int kHeaderFile = 2;
constexpr std::string_view kConfigName = "ZUL.CFG";

}  // namespace

const Text& GeneratorState::ConfigLine(int k) const {
  static const Text kEmpty;
  if (k < 0 || k > config_lines.last_slot()) return kEmpty;
  return config_lines[k];
}

Text ListingFileName(const GeneratorState& state, int i) {
  return Join(Join(state.listing_path, "DIR"), state.directory_number_text[i]);
}

Text HeaderFileName(const GeneratorState& state, int i) {
  return Join(ListingFileName(state, i), ".HED");
}

void LoadConfiguration(Runtime& run, GeneratorState& state) {
  run.files.OpenForReading(kConfigFile, kConfigName);
  // Every line is kept, however many there are; slot 0 stands empty in front of line 1.
  state.config_lines = CreateTextTable(0);
  while (!run.files.AtEnd(kConfigFile)) {
    Text line = run.files.ReadLine(kConfigFile);
    state.config_lines.Append(std::move(line));
    ++state.config_line_count;
  }
  run.files.CloseAll();

  state.directory_count = RoundToInteger(NumericValue(state.ConfigLine(1)));
  const int n = state.directory_count;
  if (n < 0) RaiseCondition(condition::kSubscriptOutOfRange);
  state.listing_path = state.ConfigLine(n + 2);
  state.title_text = state.ConfigLine(n + 3);
  state.subtitle_text = state.ConfigLine(n + 4);

  state.directory_number_text = CreateTextTable(n);
  state.directory_title = CreateTextTable(n);
  for (int i = 1; i <= n; ++i) {
    const Text number = IntegerText(i);
    state.directory_number_text[i] = MiddlePart(number, 2, TextLength(number) - 1);
  }
  for (int i = 1; i <= n; ++i) state.directory_title[i] = state.ConfigLine(i + 1);
}

void WriteHeaderFile(Runtime& run, const ProgramVariant& variant, const GeneratorState& state,
                     int i) {
  const Text name = HeaderFileName(state, i);
  run.files.CreateForWriting(kHeaderFile, name);
  run.console.Write("Creating & Updating  ");
  run.console.Write(name);
  run.console.EndLine();
  for (int row = 0; row < kHeaderRowCount - 1; ++row) {
    run.files.WriteLine(kHeaderFile, state.header_lines[static_cast<std::size_t>(row)]);
  }
  const Text& last_row = state.header_lines[kHeaderRowCount - 1];
  if (variant.end_last_row) {
    run.files.WriteLine(kHeaderFile, last_row);
  } else {
    run.files.WriteText(kHeaderFile, last_row);
  }
  run.files.CloseFile(kHeaderFile);
}

void ProcessDirectory(Runtime& run, const ProgramVariant& variant, GeneratorState& state, int i) {
  ResetHeaderLines(state);
  run.files.OpenForReading(kReadFile, ListingFileName(state, i));
  ScanListing(run, state);
  FormatCounts(run, state);
  BuildHeader(run, state, i);
  WriteHeaderFile(run, variant, state, i);
  state.byte_total = 0;
  state.file_count = 0;
}

void RunGenerator(Runtime& run, const ProgramVariant& variant) {
  run.console.ClearScreen();
  GeneratorState state;
  LoadConfiguration(run, state);
  const int last = state.directory_count;
  for (int i = 1; i <= last; ++i) ProcessDirectory(run, variant, state, i);
}

}  // namespace zul
