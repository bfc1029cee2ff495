#include "generator/listing_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "conventions/line_reader.h"
#include "conventions/number_conversion.h"
#include "conventions/running_sum.h"
#include "conventions/size_field.h"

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

void OpenListing(Runtime& run, Text name) { run.files.OpenForReading(kListingFile, name); }

// A line is a file entry unless it is empty or starts with a blank or "%": as a value, for
// the loops that take no branch on it.
bool EntryFlag(std::string_view line) {
  const char first = line.empty() ? ' ' : line.front();
  return (first != ' ') & (first != '%');
}

// A line too short to hold the whole size field reads a field that is never plain.
constexpr char kNoField[] = "--------";

// The size an entry whose field is not plain gives, added as the general reading has it.
void AddGeneralSize(std::string_view field, RunningSum& bytes) {
  std::int32_t size = 0;
  if (ReadPlainSize(field, size)) {
    bytes.AddWhole(size);
  } else {
    bytes.Add(NumericValue(field));
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Lines taken eight at a time, for their size fields to be read in one register: what the
// scan needs of each, copied, as a line does not outlive the block it lies in.
class LineBatch {
 public:
  static constexpr int kLines = 8;

  LineBatch(std::uint64_t& files, RunningSum& bytes) : files_(files), bytes_(bytes) {}

  [[gnu::target("avx512f,popcnt")]] void Take(std::string_view line) {
    const int k = count_;
    if (line.size() >= kSizeColumn - 1 + kSizeWidth) {
      std::memcpy(&before_fields_[k], line.data() + (kSizeColumn - 2), sizeof before_fields_[k]);
      field_lengths_[k] = kSizeWidth;
    } else {
      char word[sizeof before_fields_[k]];
      std::memcpy(word, kNoField, sizeof word);
      if (line.size() > kSizeColumn - 2) {
        std::memcpy(word, line.data() + (kSizeColumn - 2), line.size() - (kSizeColumn - 2));
      }
      std::memcpy(&before_fields_[k], word, sizeof word);
      field_lengths_[k] = static_cast<std::uint8_t>(SizeField(line).size());
    }
    entries_ |= unsigned{EntryFlag(line)} << k;
    if (++count_ == kLines) Count();
  }

  // Counts the lines taken so far, in the order they came.
  [[gnu::target("avx512f,popcnt")]] void Count() {
    if (count_ == 0) return;
    const unsigned lanes = (1u << count_) - 1;
    const RightAlignedSizes read = ReadRightAlignedSizes(before_fields_, lanes, entries_);
    files_ += read.counted;
    if ((entries_ & ~read.plain) != 0 || !bytes_.TryAddWholes(read.counted_total)) [[unlikely]] {
      CountOneByOne(read);
    }
    count_ = 0;
    entries_ = 0;
  }

 private:
  // An entry the general reading must read, or a total near the bounds: one at a time. Out of
  // the line loop, which keeps its values in registers.
  [[gnu::noinline]] void CountOneByOne(const RightAlignedSizes& read) {
    for (int k = 0; k < count_; ++k) {
      if ((entries_ >> k & 1) == 0) continue;
      if ((read.plain >> k & 1) != 0) {
        bytes_.AddWhole(static_cast<std::int32_t>(read.sizes[k]));
      } else {
        const char* const word = reinterpret_cast<const char*>(&before_fields_[k]);
        AddGeneralSize(std::string_view(word + 1, field_lengths_[k]), bytes_);
      }
    }
  }

  std::uint64_t& files_;
  RunningSum& bytes_;
  int count_ = 0;
  unsigned entries_ = 0;  // bit k: line k is a file entry
  std::uint64_t before_fields_[kLines];
  std::uint8_t field_lengths_[kLines];
};
#endif

}  // namespace

ListingFigures ScanListing(Runtime& run, Text name) {
  OpenListing(run, std::move(name));
  // Nothing but the current line and the texts the entry tests make take from the text space
  // while the scan runs (reading a size takes nothing).
  HeldTextRoom room(run.text_space);
  std::uint64_t files = 0;
  RunningSum bytes;
  if (room.ample() && LineReader::MarkingPathInUse() == MarkingPath::kAvx512) {
#if defined(__x86_64__) || defined(__i386__)
    // With room to spare, the lines go to the AVX-512 unit eight at a time. A condition the
    // reader raises comes after the lines taken before it, which are counted first, so that
    // one of theirs is the one the run reports.
    LineBatch batch(files, bytes);
    try {
      run.files.ForEachLine(kListingFile, [&](std::string_view line) { batch.Take(line); });
    } catch (const RunTimeCondition&) {
      batch.Count();
      throw;
    }
    batch.Count();
#endif
  } else if (room.ample()) {
    // The usual case, with room to spare, in a loop of its own: no room checks, and no branch
    // on whether a line is an entry or its field plain, as such lines come in no order.
    run.files.ForEachLine(kListingFile, [&](std::string_view line) {
      const bool entry = EntryFlag(line);
      const char* const field =
          line.size() >= kSizeColumn - 1 + kSizeWidth ? line.data() + (kSizeColumn - 2) : kNoField;
      const std::int32_t size = RightAlignedSize(field);
      files += entry;
      if (entry & (size < 0)) [[unlikely]] {
        AddGeneralSize(SizeField(line), bytes);
      } else {
        bytes.AddWholeIf(entry, size);
      }
    });
  } else {
    run.files.ForEachLine(kListingFile, [&](std::string_view line) {
      // Stored as the current line, it needs room beside the one it replaces; each entry
      // test's one-byte left part needs room beside it.
      room.Replace(line.size());
      room.Beside(line.empty() ? 0 : 1);
      if (!IsFileEntry(line)) return;
      ++files;
      room.Beside(SizeField(line).size());
      ReadSize(
          line, [&](std::int32_t whole) { bytes.AddWhole(whole); },
          [&](double other) { bytes.Add(other); });
    });
  }
  run.files.CloseFile(kListingFile);
  // Whole thousands, half a thousand up; the sum and the quotient keep their full precision
  // until the floor is taken.
  const double thousands =
      StoreDouble(Floor((static_cast<Intermediate>(bytes.value()) + 500) / 1000));
  return {FileCount(files), thousands};
}

}  // namespace zul
