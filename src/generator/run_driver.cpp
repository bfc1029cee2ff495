#include "generator/run_driver.h"

#include <array>

#include "conventions/date_text.h"
#include "conventions/file_name.h"
#include "generator/configuration.h"
#include "generator/count_formatting.h"
#include "generator/listing_scan.h"

namespace zul {
namespace {

constexpr int kHeaderFile = 2;

// What the notice after the run tells of the configuration's texts. Without memory for it,
// the run goes on to its end without it.
void NoteUtf8Line(Runtime& run, const Configuration& configuration) {
  try {
    if (auto found = FirstUtf8TextLine(configuration)) {
      run.utf8_line =
          Runtime::Utf8Line{std::string(kConfigurationFileName),
                            ExpandFileName(kConfigurationFileName, run.system).full_name,
                            found->line, std::move(found->role)};
    }
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

void WriteHeaderFile(Runtime& run, const ProgramVariant& variant, std::string_view name,
                     const HeaderRows& rows) {
  run.files.CreateForWriting(kHeaderFile, name);
  run.console.WriteLine("Creating & Updating  ", name);
  const std::array<std::string_view, kHeaderRowCount> lines = rows.Lines();
  run.files.WriteLines(kHeaderFile, lines, variant.end_last_row);
  run.files.CloseFile(kHeaderFile);
}

void RunGenerator(Runtime& run, const ProgramVariant& variant, RunObserver& observer) {
  run.console.ClearScreen();
  const Configuration configuration = LoadConfiguration(run, observer);
  NoteUtf8Line(run, configuration);
  observer.ConfigurationRead(configuration);
  TakeHeaderFolder(run, configuration);
  // One header's rows at a time: they hold their texts from the making of a header to its
  // writing, and keep only their bytes for the next one.
  const HeaderLayout layout(configuration);
  HeaderRows rows;
  for (int i = 1; i <= configuration.directory_count; ++i) {
    const ScannedListing listing = ScanListing(run, ListingFileName(configuration, i));
    observer.ListingScanned(i, listing.notes);
    if (listing.figures.wide_sizes > 0) {
      observer.SizesPastColumns(i, listing.figures.wide_sizes, listing.figures.first_wide);
    }
    const CountTexts counts = FormatCounts(run, listing.figures);
    observer.CountWritten(i, counts);
    layout.Build(i, counts, DateText(run.system), rows);
    WriteHeaderFile(run, variant, HeaderFileName(configuration, i), rows);
    observer.HeaderWritten(i);
    rows.Clear();
  }
}

}  // namespace zul
