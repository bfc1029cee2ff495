#include "conventions/listing_count.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <new>
#include <span>
#include <string_view>
#include <utility>

#include "conventions/run_time_condition.h"
#include "conventions/size_field.h"
#include "platform/helper_thread.h"

namespace zul {
namespace {

constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCr = 0x0D;

// The views' windows lie at 2 MiB boundaries of the file: a part that starts on one maps
// no window twice.
constexpr std::int64_t kWindowBoundary = std::int64_t{2} * 1024 * 1024;
// How far past the split the later part's first line is looked for; a listing without a
// line start there (a line of 4 KiB, a long run of LF and CR) is counted in one part.
constexpr std::size_t kLookAhead = 4096;

// The sizes of a later part's entries, in order: their sum, and the lowest and the highest
// of its partial sums (0 before the first), which tell whether adding the sum at once to the
// earlier parts' total gives what adding each size in turn gives.
struct PartSum {
  std::int64_t total = 0;
  std::int64_t lowest = 0;
  std::int64_t highest = 0;

  void Add(std::int64_t size) {
    total += size;
    lowest = std::min(lowest, total);
    highest = std::max(highest, total);
  }
};

// A size that is not a whole number of at most ten digits, or a sum far past what a double
// holds exactly: the part cannot be added at once, and its count stops.
struct NotWhole {};

constexpr std::int64_t kLargestPartSize = std::int64_t{1} << 31;
constexpr std::int64_t kLargestPartSum = std::int64_t{1} << 60;
// The pending sum of plain sizes a part keeps before it adds them: its whole sum is checked
// only at the join, so any room far below the integers' limit does.
constexpr std::int64_t kPartRoom = std::int64_t{1} << 60;

void AddPartSize(kernels::EntryTally& tally, std::string_view line) {
  PartSum& sum = *static_cast<PartSum*>(tally.context);
  sum.Add(tally.plain_bytes);  // sizes of no sign: the highest partial sum is the last
  tally.plain_bytes = 0;
  ReadSize(
      line, [&](std::int32_t whole) { sum.Add(whole); },
      [&](double other) {
        if (!(std::floor(other) == other && std::fabs(other) <= kLargestPartSize)) {
          throw NotWhole{};
        }
        sum.Add(static_cast<std::int64_t>(other));
      });
  if (sum.total > kLargestPartSum || sum.total < -kLargestPartSum) throw NotWhole{};
}

// The later part: its reader, its tally and its sizes, counted on the helper thread.
struct LaterPart {
  LineReader reader;
  PartSum sum;
  kernels::WideSize first_wide;  // its line counted from the part's start
  kernels::EntryTally tally{
      .room = kPartRoom, .other = AddPartSize, .context = &sum, .first_wide = &first_wide};
  // The part was counted to the end of its data, every size whole: it may be joined.
  bool whole = false;

  void Count() noexcept {
    try {
      if (!reader.AtEnd()) reader.CountEntries(tally);
      sum.Add(tally.plain_bytes);
      tally.plain_bytes = 0;
      whole = sum.total <= kLargestPartSum;
    } catch (...) {
      // A condition, no memory, a size of another kind: whatever it was, the part is read
      // again in order, where it raises what it raises in its place among the lines.
      whole = false;
    }
  }
};

// Where the later part starts: the first line that starts for certain from `from` on, and
// the byte before it; nothing where the bytes looked at hold none. A CR ends a line unless
// an LF of the same line comes just before it, so a CR after any other byte ends one
// whatever came before, and the line after it starts past its LF, if one follows.
struct PartStart {
  std::int64_t at = -1;
  unsigned char byte_before = 0;
};

PartStart FindPartStart(FileSystem& platform, Handle handle, std::int64_t from) {
  std::array<unsigned char, kLookAhead> look;
  const IoResult read = platform.ReadAt(handle, from, std::as_writable_bytes(std::span(look)));
  if (read.error != OsError::kNone) return {};
  for (std::size_t p = 1; p + 1 < read.count; ++p) {
    if (look[p] == kCr && look[p - 1] != kLf) {
      const std::size_t start = p + 1 + (look[p + 1] == kLf ? 1 : 0);
      return {from + static_cast<std::int64_t>(start), look[start - 1]};
    }
  }
  return {};
}

// Where the listing splits, or nothing where it is counted in one part.
PartStart ChooseSplit(FileSystem& platform, Handle handle, const LineReader& reader,
                      const ScanSplit& split) {
  const std::int64_t size = reader.size();
  if (!reader.viewed() || size <= 0) return {};
  std::int64_t from = split.at;
  if (from < 0) {
    if (size < split.smallest || platform.Processors() < 2) return {};
    from = size / 2 - (size / 2) % kWindowBoundary;
  }
  // The earlier part's reader must not have taken a block past the split already.
  if (from < reader.taken() || from >= size) return {};
  const PartStart start = FindPartStart(platform, handle, from);
  if (start.at < 0 || start.at >= size) return {};
  return start;
}

// The later part's handle, given back however the count ends.
class PartHandle {
 public:
  PartHandle(FileSystem& platform, Handle handle) : platform_(platform), handle_(handle) {}
  PartHandle(const PartHandle&) = delete;
  PartHandle& operator=(const PartHandle&) = delete;
  ~PartHandle() { Close(); }
  void Close() {
    if (handle_ >= 0) (void)platform_.Close(std::exchange(handle_, -1));
  }

 private:
  FileSystem& platform_;
  Handle handle_;
};

// The later part's sizes past their columns joined to the earlier part's, whose lines come
// first: the counts add, and the first is the earlier part's where it has one.
void JoinWideSizes(kernels::EntryTally& tally, const LaterPart& later,
                   std::uint64_t earlier_lines) {
  tally.wide_sizes += later.tally.wide_sizes;
  if (later.first_wide.line == 0 || tally.first_wide == nullptr || tally.first_wide->line != 0) {
    return;
  }
  *tally.first_wide = later.first_wide;
  tally.first_wide->line += earlier_lines;
}

}  // namespace

void CountListingLines(FileSystem& platform, Handle handle, LineReader& reader,
                       kernels::EntryTally& tally, RunningSum& bytes, const ScanSplit& split) {
  // The first block is in: whether the file is viewed is known.
  if (reader.AtEnd()) return;
  const PartStart start = ChooseSplit(platform, handle, reader, split);
  if (start.at < 0) return reader.CountEntries(tally);
  const OpenResult second = platform.ViewFrom(handle, start.at);
  if (second.handle < 0) return reader.CountEntries(tally);
  PartHandle part_handle(platform, second.handle);
  std::unique_ptr<LaterPart> later;
  try {
    later = std::make_unique<LaterPart>();
  } catch (const RunTimeCondition&) {
    return reader.CountEntries(tally);  // no memory for the later part's reader
  } catch (const std::bad_alloc&) {
    return reader.CountEntries(tally);
  }
  later->reader.AttachLater(platform, second.handle, start.byte_before);
  HelperThread helper;
  if (!helper.Start([part = later.get()] { part->Count(); })) return reader.CountEntries(tally);

  reader.EndAt(start.at);
  try {
    reader.CountEntries(tally);
  } catch (...) {
    // A condition of the earlier part ends the count: the later part's is never heard of.
    helper.Join();
    reader.LiftEnd();
    throw;
  }
  helper.Join();
  // A Ctrl-Z ended the data before the later part.
  if (!reader.ReachedEnd()) return;

  // The pending plain sizes go into the total first, so that the room is the total's own.
  bytes.AddWithinRoom(tally.plain_bytes);
  tally.plain_bytes = 0;
  tally.room = bytes.WholeRoom();
  // Every byte the later part was handed must still be the file's, as at the end of a file
  // read in one part.
  const bool held = later->whole && platform.View(second.handle, 0).error == OsError::kNone;
  if (held && bytes.TryAddWholeRun(later->sum.total, later->sum.lowest, later->sum.highest)) {
    // Every count the tally keeps adds across the parts.
    tally.files += later->tally.files;
    tally.room = bytes.WholeRoom();
    JoinWideSizes(tally, *later, reader.lines());
    reader.JoinLater(later->reader);
    return;
  }
  // The later part again, in order, after the earlier one, as one part reads it: its reader,
  // its windows and the helper's stack given back first, so that this reading has all the
  // room the earlier part had.
  later.reset();
  part_handle.Close();
  reader.LiftEnd();
  reader.CountEntries(tally);
}

}  // namespace zul
