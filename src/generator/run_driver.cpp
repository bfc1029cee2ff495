#include "generator/run_driver.h"

#include <array>
#include <cstddef>
#include <utility>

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

// The rows of a whole header in order, each as WriteLine writes it, the last as WriteText
// does where the variant leaves it unended: as TextFiles::WriteLines writes them, with each
// row's length known here, so that its bytes are copied as one block of that size.
template <std::size_t... kRow>
void WriteWholeRows(TextFiles& files, const HeaderRows& rows, bool end_last,
                    std::index_sequence<kRow...> /*every row but the last*/) {
  (files.WriteLine(kHeaderFile, rows.WholeRow<kRow>()), ...);
  constexpr std::size_t kLast = sizeof...(kRow);
  if (end_last) {
    files.WriteLine(kHeaderFile, rows.WholeRow<kLast>());
  } else {
    files.WriteText(kHeaderFile, rows.WholeRow<kLast>());
  }
}

}  // namespace

void WriteHeaderFile(Runtime& run, const ProgramVariant& variant, std::string_view name,
                     const HeaderRows& rows) {
  run.files.CreateForWriting(kHeaderFile, name);
  run.console.WriteLine("Creating & Updating  ", name);
  if (rows.whole()) {
    WriteWholeRows(run.files, rows, variant.end_last_row,
                   std::make_index_sequence<kHeaderRowCount - 1>());
  } else {
    const std::array<std::string_view, kHeaderRowCount> lines = rows.Lines();
    run.files.WriteLines(kHeaderFile, lines, variant.end_last_row);
  }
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
