#include "generator/listing_scan.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "conventions/number_conversion.h"
#include "conventions/running_sum.h"
#include "conventions/size_field.h"
#include "kernels/listing_format.h"
#include "kernels/listing_line.h"
#include "kernels/scan_kernel.h"

namespace zul {
namespace {

// The file number every listing is read under.
constexpr int kListingFile = 1;

// The count the files make one by one from 0, each addition rounded to a double: exact up
// to 2^53, where adding one rounds back to 2^53 for good.
double FileCount(std::uint64_t counted) {
  constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
  return static_cast<double>(std::min(counted, kExact));
}

// The figures of the entries and the sum of their sizes: the sum in whole thousands, half a
// thousand up, the sum and the quotient keeping their full precision until the floor is taken.
ListingFigures Figures(std::uint64_t files, const RunningSum& bytes) {
  ListingFigures figures;
  figures.files = FileCount(files);
  figures.thousands = StoreDouble(Floor((static_cast<Intermediate>(bytes.value()) + 500) / 1000));
  return figures;
}

// The sizes past their columns, for the notice after the run; without memory for it, the
// run goes on to its end without it.
void NoteWideSizes(Runtime& run, const kernels::EntryTally& wide) {
  if (wide.wide_sizes == 0) return;
  try {
    const TextFiles::FileNames names = run.files.NamesOf(kListingFile);
    run.wide_size_listings.push_back(
        {std::string(names.name), std::string(names.full_name), wide.wide_sizes, *wide.first_wide});
  } catch (const std::bad_alloc&) {
  }
}

// The text without the blanks around it.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The size of a file entry added to the total. A size that raises a condition (no number, a
// number too large) is named in the notice of the file it stands in.
void AddSize(RunningSum& bytes, std::string_view line) {
  try {
    ReadSize(
        line, [&](std::int32_t whole) { bytes.AddWhole(whole); },
        [&](double other) { bytes.Add(other); });
  } catch (RunTimeCondition& condition) {
    if (condition.file() == nullptr && condition.condition() != Condition::kOutOfMemory) {
      try {
        condition.set_file({{},
                            {},
                            0,
                            std::string(condition.text()) + " in the size \"" +
                                std::string(Trimmed(SizeField(line))) + "\""});
      } catch (const std::bad_alloc&) {
        // No memory for the notice: the report says what matters.
      }
    }
    throw;
  }
}

// An entry whose size the kernel does not add itself, in its place among the lines: the
// plain sizes before it first, then its own, as the general reading has it where it must.
void AddOtherSize(kernels::EntryTally& tally, std::string_view line) {
  RunningSum& bytes = *static_cast<RunningSum*>(tally.context);
  bytes.AddWithinRoom(tally.plain_bytes);
  tally.plain_bytes = 0;
  AddSize(bytes, line);
  tally.room = bytes.WholeRoom();
}

}  // namespace

ScannedListing ScanListing(Runtime& run, Text name) {
  run.files.OpenForReading(kListingFile, name);
  name.Discard();  // its room goes back before the scan takes the measure of the space
  // Nothing but the current line and the texts the entry tests make take from the text space
  // while the scan runs (reading a size takes nothing).
  HeldTextRoom room(run.text_space);
  std::uint64_t files = 0;
  RunningSum bytes;
  kernels::WideSize first_wide;
  // The sizes past their columns, where the kernel does not count them.
  kernels::EntryTally wide{.first_wide = &first_wide};
  if (room.ample()) {
    // The usual case, with room to spare: the lines go to the scan kernel, which counts the
    // entries and adds the plain sizes itself.
    kernels::EntryTally tally{.room = bytes.WholeRoom(),
                              .other = AddOtherSize,
                              .context = &bytes,
                              .first_wide = &first_wide};
    run.files.CountEntries(kListingFile, tally, bytes);
    files = tally.files;
    bytes.AddWithinRoom(tally.plain_bytes);
    wide.wide_sizes = tally.wide_sizes;
  } else {
    std::uint64_t number = 0;
    run.files.ForEachLine(kListingFile, [&](std::string_view line) {
      ++number;
      // Stored as the current line, it needs room beside the one it replaces; each entry
      // test's one-byte left part needs room beside it.
      room.Replace(line.size());
      room.Beside(line.empty() ? 0 : 1);
      if (!IsFileEntry(line)) return;
      ++files;
      kernels::NoteWideSize(wide, line, number);
      room.Beside(SizeField(line).size());
      AddSize(bytes, line);
    });
  }
  NoteWideSizes(run, wide);
  // Closed first, as the figures are made after it; its notes go straight to the caller.
  ScannedListing scanned{run.files.CloseFile(kListingFile), Figures(files, bytes)};
  scanned.figures.wide_sizes = wide.wide_sizes;
  scanned.figures.first_wide = first_wide;
  return scanned;
}

}  // namespace zul
