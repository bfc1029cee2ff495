#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "conventions/line_end_count.h"
#include "conventions/text.h"
#include "kernels/scan_kernel.h"
#include "platform/platform.h"

namespace zul {

// The lines of one file open for reading, read from the system a block at a time.
//
// A line ends at a CR (an LF right after it belongs to the line end), unless an LF came just
// before the CR; an LF alone never ends a line; NUL bytes are dropped; a Ctrl-Z ends the data
// of a disk file, while a device's Ctrl-Z is a byte like any other. A line as long as the
// longest text or longer raises 5 "Illegal function call".
//
// Every line is read one of two ways, with the same result: the usual line, which lies whole
// in the block before a CR and holds none of the bytes that need judging, is found by the
// scan kernel this processor runs and handed out as it stands there, many at a time; every
// other line is gathered byte by byte, each byte judged by the rules above.
class LineReader {
 public:
  // Takes the block's memory: 7 "Out of memory" without it. The file comes later, so that
  // a run without memory never opens it.
  LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  // Reads the file from its start, whatever this reader read before. `size` is the file's
  // size as it was opened, -1 where it is not known.
  void Attach(FileSystem& platform, Handle handle, bool device, std::int64_t size = -1);
  // Reads a later part of a disk file, from a line start on, for a scan in parts: `handle`
  // gives the part's bytes, and `byte_before` is the byte just before them, which decides
  // whether an LF at the part's start follows a CR.
  void AttachLater(FileSystem& platform, Handle handle, unsigned char byte_before);

  // Whether the data has ended; reads the next block when this one is used up.
  [[nodiscard]] bool AtEnd() {
    // A byte waits in the block that is no disk file's Ctrl-Z: more data, with nothing read.
    if (more_data_ && block_.start < block_.count &&
        (device_ || block_.bytes[block_.start] != kCtrlZ)) {
      return false;
    }
    return AtEndOfBlock();
  }
  // The next line, valid until the next call: 62 "Input past end of file" after the end.
  [[nodiscard]] std::string_view ReadLine() {
    // A file read a line at a time is mostly short lines, often in a block not yet read.
    if (more_data_ && block_.start == block_.count) (void)Refill();
    if (std::string_view line; TakeShortLine(line)) return line;
    return ReadAnyLine();
  }

  // Every line from here to the end of the data, in order, to `visit`: the lines that
  // `while (!AtEnd()) visit(ReadLine());` gives, with their conditions. A condition raised by
  // `visit` leaves the reader just past the line it was handed.
  template <typename Visit>
  void ForEachLine(Visit&& visit) {
    kernels::LineSpan found[kSpansAtOnce];
    while (!AtEnd()) {
      while (true) {
        kernels::LineSpans spans{found, kSpansAtOnce};
        const std::size_t end = FindUsualLines(spans);
        if (spans.count == 0) break;
        // The lines are handed out one by one, each leaving the reader past itself.
        for (std::size_t k = 0; k < spans.count; ++k) {
          block_.start = k + 1 < spans.count ? found[k + 1].start : end;
          ++block_.lines;
          visit(std::string_view(reinterpret_cast<const char*>(block_.bytes) + found[k].start,
                                 found[k].length));
        }
      }
      if (AtEnd()) return;
      visit(GatherLine());
    }
  }

  // Every line from here to the end of the data counted as a listing's lines, into `tally`:
  // the lines ForEachLine gives, with their conditions, each one's entry and size as
  // kernels::CountEntry takes them.
  void CountEntries(kernels::EntryTally& tally);

  // The part of the data that this reader reads, in a scan in parts: it ends `at` bytes from
  // where the reader started, as though the file ended there, until LiftEnd. `at` is a line
  // start, and no block already taken lies past it.
  void EndAt(std::int64_t at);
  // Whether the data ended where EndAt put its end, rather than before it at a Ctrl-Z.
  [[nodiscard]] bool ReachedEnd() const { return ended_at_limit_; }
  // The data goes on past the end EndAt put, as the file's own: its lines are read in order.
  void LiftEnd();
  // The lines and line ends of `later`, a reader of the part that follows this one's, which
  // ended where this part's ends: the data is read to its end.
  void JoinLater(LineReader& later);
  // The lines handed out so far.
  [[nodiscard]] std::uint64_t lines() const { return block_.lines; }

  // Whether the file is seen through the platform's views, as its first block told.
  [[nodiscard]] bool viewed() const { return source_ == Source::kView; }
  // The file's size as it was opened, -1 where it is not known.
  [[nodiscard]] std::int64_t size() const { return size_; }
  // The bytes taken from the file so far, in whole blocks.
  [[nodiscard]] std::int64_t taken() const { return taken_; }

  // The line ends of the data read so far, for the notice that tells a file of LF line ends.
  [[nodiscard]] LineEndCount line_ends();
  // Whether a disk file's data starts with the UTF-8 byte-order mark (EF BB BF), which an
  // editor may put there: the lines keep it, and the first line's meaning is lost with it.
  [[nodiscard]] bool starts_with_byte_order_mark() const { return mark_bytes_ == kMarkLength; }

  // Bytes are asked of the system in blocks of this size, copied or seen where the system
  // keeps them; the lines are the same whatever it is, and whatever the system hands back at
  // a time.
  static constexpr std::size_t kBlockSize = 128 * 1024;

 private:
  static constexpr unsigned char kNul = 0x00;
  static constexpr unsigned char kLf = 0x0A;
  static constexpr unsigned char kCr = 0x0D;
  static constexpr unsigned char kCtrlZ = 0x1A;
  static constexpr std::size_t kSpansAtOnce = 64;
  static constexpr std::size_t kShortLine = 256;
  // The bytes a line's reading judges: CR, LF, NUL and Ctrl-Z, marked 1 (as numbers, so that
  // four of them can be or'ed without a branch).
  static constexpr std::array<std::uint8_t, 256> kJudged = [] {
    std::array<std::uint8_t, 256> judged{};
    for (const unsigned char byte : {kNul, kLf, kCr, kCtrlZ}) judged[byte] = 1;
    return judged;
  }();
  static constexpr std::size_t kMarkLength = 3;
  static constexpr unsigned char kMark[kMarkLength] = {0xEF, 0xBB, 0xBF};

  // The usual lines from the position on, into `spans`, through the chosen kernel; the
  // position is left where it was. Gives where the line after the last one found starts.
  std::size_t FindUsualLines(kernels::LineSpans& spans);
  // A usual line of at most kShortLine bytes at the position, found byte by byte, which for
  // such a line costs less than a kernel's pass: false, the position left as it was, for
  // every other line.
  bool TakeShortLine(std::string_view& line) {
    if (!more_data_) return false;
    const unsigned char* const bytes = block_.bytes;
    const std::size_t start = block_.start;
    // The CR must lie before the block's last byte, so that an LF after it is in the block.
    const std::size_t end = std::min(block_.count, start + kShortLine + 1);
    std::size_t first = start;  // four plain bytes at a time up to the first byte judged
    while (first + 4 < end && (kJudged[bytes[first]] | kJudged[bytes[first + 1]] |
                               kJudged[bytes[first + 2]] | kJudged[bytes[first + 3]]) == 0) {
      first += 4;
    }
    for (std::size_t k = first; k + 1 < end; ++k) {
      const unsigned char byte = bytes[k];
      if (kJudged[byte] == 0) continue;
      if (byte != kCr || k - start >= block_.text_limit) return false;
      const bool pair = bytes[k + 1] == kLf;
      block_.start = k + 1 + (pair ? 1 : 0);
      ++block_.lines;
      // The line holds no LF: where every byte before it is counted, so is its line end.
      if (counted_ == start) {
        line_ends_.cr_lf_pairs += pair ? 1 : 0;
        counted_ = block_.start;
      }
      line = {reinterpret_cast<const char*>(bytes) + start, k - start};
      return true;
    }
    return false;
  }
  // AtEnd where the block is used up or its next byte is a Ctrl-Z.
  bool AtEndOfBlock();
  // The next line, found by the kernel or gathered byte by byte.
  std::string_view ReadAnyLine();
  // The next line, gathered byte by byte: 62 after the end.
  std::string_view GatherLine();
  bool TakeByte(unsigned char& byte);
  // Counts the LFs of the block's data from where the count stands up to `end`. A block
  // with nothing left to count, as after a line read byte by byte, has no LFs to add.
  void CountLineEnds(std::size_t end) {
    if (end > counted_) CountLineEndsFrom(end);
  }
  void CountLineEndsFrom(std::size_t end);
  bool Refill();
  // The next block's bytes, copied into the block or seen where they lie: 0 at the end.
  std::size_t NextBlock();
  // Matches the start of a disk file's data against the byte-order mark, block by block.
  void MatchMark();
  // A disk file's data has ended at a Ctrl-Z: nothing more is read.
  void EndAtCtrlZ();
  void AfterLineEnd();

  FileSystem* platform_ = nullptr;
  Handle handle_ = -1;
  bool device_ = false;
  std::int64_t size_ = -1;
  std::int64_t taken_ = 0;   // bytes taken from the file, block by block
  std::int64_t limit_ = -1;  // where EndAt put the end of the data, -1 for none
  bool ended_at_limit_ = false;
  bool more_data_ = true;
  // The last read reached the end of the file: once its block is used up, the data has ended.
  bool end_read_ = false;
  // How the bytes come: not asked yet, copied by reads, or seen where the system keeps them.
  enum class Source { kUnknown, kRead, kView } source_ = Source::kUnknown;
  std::unique_ptr<unsigned char[]> buffer_;  // where reads copy the bytes
  // The current block's bytes, the position (the next byte to read), the lines read, and
  // the LFs its kernel's passes have tallied.
  kernels::LineBlock block_;
  std::string gathered_;  // the last line gathered byte by byte
  LineEndCount line_ends_;
  std::size_t counted_ = 0;              // the block's bytes counted for line_ends_
  unsigned char byte_before_block_ = 0;  // the last byte of the block before, if any
  // The bytes of the data's start that match the byte-order mark so far; a start that
  // differs stops the matching with a count above the mark's length.
  std::size_t mark_bytes_ = 0;
};

}  // namespace zul
