#include "generator/configuration.h"

#include "conventions/file_name.h"
#include "conventions/number_conversion.h"
#include "conventions/run_time_condition.h"
#include "conventions/utf8_text.h"

namespace zul {
namespace {

constexpr int kConfigFile = 1;

// One run at a time in the working folder, from before ZUL.CFG is read to the end: a second
// run would cut COUNT while this one reads it back. A run that finds the folder taken stops
// here, having read and written nothing; where no lock can be had, the run goes on without.
void TakeFolder(Runtime& run) {
  if (run.platform.TakeRunLock() != RunLockOutcome::kHeldByAnother) return;
  FileFailure failure{std::string(kConfigurationFileName),
                      ExpandFileName(kConfigurationFileName, run.platform).full_name,
                      "another run is working in this folder"};
  RaiseFileCondition(Condition::kPermissionDenied, std::move(failure));
}

}  // namespace

const Text& Configuration::Line(int k) const {
  static const Text kEmpty;
  if (k < 0 || k > lines.last_slot()) return kEmpty;
  return lines[k];
}

Configuration LoadConfiguration(Runtime& run, RunObserver& observer) {
  Configuration configuration;
  const std::size_t noted = run.files.noted_files().size();
  TakeFolder(run);
  run.files.OpenForReading(kConfigFile, kConfigurationFileName);
  configuration.lines = CreateTextTable(0);
  while (!run.files.AtEnd(kConfigFile)) configuration.lines.Append(run.files.ReadLine(kConfigFile));
  run.files.CloseAll();
  observer.ConfigurationLinesRead(configuration.lines, run.files.NotesAfter(noted));

  const int n = RoundToInteger(NumericValue(configuration.Line(1)));
  if (n < 0) RaiseCondition(Condition::kSubscriptOutOfRange);
  configuration.directory_count = n;
  configuration.listing_path = configuration.Line(n + kListingPathLine);
  configuration.title = configuration.Line(n + kTitleLine);
  configuration.subtitle = configuration.Line(n + kSubtitleLine);

  configuration.directory_number_text = CreateTextTable(n);
  configuration.directory_title = CreateTextTable(n);
  for (int i = 1; i <= n; ++i) {
    const Text number = IntegerText(i);
    configuration.directory_number_text[i] = MiddlePart(number, 2, TextLength(number) - 1);
  }
  for (int i = 1; i <= n; ++i) configuration.directory_title[i] = configuration.Line(i + 1);
  return configuration;
}

std::optional<Utf8TextLine> FirstUtf8TextLine(const Configuration& configuration) {
  const int n = configuration.directory_count;
  for (int i = 1; i <= n; ++i) {
    if (LooksLikeUtf8(configuration.directory_title[i].view())) {
      return Utf8TextLine{i + 1, "directory " + std::to_string(i) + "'s description"};
    }
  }
  if (LooksLikeUtf8(configuration.title.view())) return Utf8TextLine{n + kTitleLine, "the title"};
  if (LooksLikeUtf8(configuration.subtitle.view())) {
    return Utf8TextLine{n + kSubtitleLine, "the subtitle"};
  }
  return std::nullopt;
}

Text ListingFileName(const Configuration& configuration, int i) {
  return Join(Join(configuration.listing_path, "DIR"), configuration.directory_number_text[i]);
}

Text HeaderFileName(const Configuration& configuration, int i) {
  return Join(ListingFileName(configuration, i), ".HED");
}

}  // namespace zul
