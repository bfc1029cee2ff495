#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/line_end_count.h"
#include "conventions/marking_path.h"
#include "conventions/text.h"
#include "platform/platform.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace zul {

// The lines of one file open for reading, read from the system a block at a time.
//
// A line ends at a CR (an LF right after it belongs to the line end), unless an LF came just
// before the CR; an LF alone never ends a line; NUL bytes are dropped; a Ctrl-Z ends the data
// of a disk file, while a device's Ctrl-Z is a byte like any other. A line as long as the
// longest text or longer raises 5 "Illegal function call".
//
// Every line is read one of two ways, with the same result: the usual line, which lies whole
// in the block before a CR and holds none of the bytes that need judging, is handed out as it
// stands there, many at a time; every other line is gathered byte by byte, each byte judged by the
// rules above.
class LineReader {
 public:
  // Takes the block's memory: 7 "Out of memory" without it. The file comes later, so that
  // a run without memory never opens it.
  LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  // Reads the file from its start, whatever this reader read before.
  void Attach(Platform& platform, Handle handle, bool device);

  // Whether the data has ended; reads the next block when this one is used up.
  [[nodiscard]] bool AtEnd();
  // The next line, valid until the next call: 62 "Input past end of file" after the end.
  [[nodiscard]] std::string_view ReadLine();

  // Every line from here to the end of the data, in order, to `visit`: the lines that
  // `while (!AtEnd()) visit(ReadLine());` gives, with their conditions. A condition raised by
  // `visit` leaves the reader just past the line it was handed. Runs of lines may go to a copy
  // of `visit`, so whatever it keeps belongs in what it refers to, not in itself.
  template <typename Visit>
  void ForEachLine(Visit&& visit) {
    while (!AtEnd()) {
      VisitUsualLines(visit, false);
      if (AtEnd()) return;
      visit(GatherLine());
    }
  }

  // The ways this machine can search a block, widest first, and the way every reader takes
  // from now on: the widest unless one is chosen, so that tests can hold each to the others.
  [[nodiscard]] static std::vector<MarkingPath> MarkingPaths();
  static void UseMarkingPath(MarkingPath path);
  // The way taken now, for the scan that reads what the lines hold with the same unit.
  [[nodiscard]] static MarkingPath MarkingPathInUse();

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
  static constexpr std::size_t kMarkLength = 3;
  static constexpr unsigned char kMark[kMarkLength] = {0xEF, 0xBB, 0xBF};

  // The position as a loop over lines keeps it, handed back however the loop ends, by a
  // condition that its visitor raises as well.
  struct PositionKeeper {
    LineReader& reader;
    std::size_t start;
    std::uint64_t lines = 0;
    ~PositionKeeper() {
      reader.position_ = start;
      reader.lines_ += lines;
    }
  };

  // The usual lines from the position on, to `visit`, one after another without a call:
  // each lies whole before a CR that is not the block's last byte (what follows that one is
  // still to be read), holds none of the bytes that need judging (an LF just before its CR, a
  // NUL, or a Ctrl-Z) and is shorter than the longest text. Stops before the first other line, or
  // after the first line when `just_one`. A block not marked yet goes through the pass that
  // counts its LFs where the machine has one, and is marked only if that pass stops short.
  template <typename Visit>
  void VisitUsualLines(Visit& visit, bool just_one) {
    if (!more_data_ || position_ >= count_) return;
    if (!marked_) {
#if defined(__x86_64__) || defined(__i386__)
      if (!just_one && unmarked_pass_ && VisitUnmarkedLines(visit)) return;
#endif
      MarkBlock();
    }
    if (next_special_ < position_) next_special_ = NextSpecial(position_);
    const unsigned char* const block = data_;
    // A CR before `stop` ends a usual line.
    std::size_t stop = std::min(next_special_ + 1, count_ - 1);
    PositionKeeper at{*this, position_};
    // `crs` holds the CRs of the current 64 bytes that lie ahead of the line.
    std::size_t word = at.start / 64;
    std::uint64_t crs = cr_words_[word] & (~std::uint64_t{0} << (at.start % 64));
    const std::size_t words = (count_ + 63) / 64;
    while (true) {
      while (crs == 0) {
        if (++word >= words) return;
        crs = cr_words_[word];
      }
      const std::size_t cr = word * 64 + static_cast<std::size_t>(std::countr_zero(crs));
      crs &= crs - 1;
      // An LF just before the CR keeps it from ending the line, unless the line is empty.
      if (cr != at.start && block[cr - 1] == kLf) return;
      if ((cr >= stop) | (cr - at.start >= kMaxTextLength)) [[unlikely]] {
        // Perhaps the byte that needs judging lies behind the line, in one handed out
        // before it: find the next one.
        if (next_special_ >= at.start || cr + 1 >= count_ || cr - at.start >= kMaxTextLength) {
          return;
        }
        next_special_ = NextSpecial(at.start);
        stop = std::min(next_special_ + 1, count_ - 1);
        if (cr >= stop) return;
      }
      const std::size_t line = at.start;
      // Past the CR, and past an LF right after it.
      at.start = cr + (block[cr + 1] == kLf ? 2 : 1);
      ++at.lines;
      visit(std::string_view(reinterpret_cast<const char*>(block) + line, cr - line));
      if (just_one) return;
    }
  }

#if defined(__x86_64__) || defined(__i386__)
  // The usual lines from the position on, as VisitUsualLines hands them, for a block that is
  // not marked yet: found in the one pass that counts the block's LFs, 64 bytes at a time in
  // an AVX-512 register, so that the block is read once and no bits are stored. True when
  // the pass reached the block's end, its LF counts then standing for the whole block; false
  // where a line needs the marks: a byte that needs judging ahead in the 64 bytes, an LF
  // just before a CR, a line as long as the longest text.
  template <typename Visit>
  [[gnu::target("avx512f,avx512bw,bmi,popcnt")]] bool VisitUnmarkedLines(Visit& outer) {
    // Copies that stay in registers through the loop: what `visit` writes, the compiler cannot
    // tell from the reader's own members or from the visitor itself.
    Visit visit = outer;
    const unsigned char* const block = data_;
    const std::size_t count = count_;
    const __m512i cr_bytes = _mm512_set1_epi8(static_cast<char>(kCr));
    const __m512i lf_bytes = _mm512_set1_epi8(static_cast<char>(kLf));
    // A device's Ctrl-Z is an ordinary byte: NUL is looked for a second time instead.
    const __m512i ctrl_z_bytes = _mm512_set1_epi8(static_cast<char>(device_ ? 0 : kCtrlZ));
    PositionKeeper at{*this, position_};
    std::uint64_t lfs_total = 0;
    std::uint64_t cr_lf_pairs = 0;
    std::uint64_t cr_before = byte_before_block_ == kCr ? 1 : 0;
    // The LFs of 64 bytes, those right after a CR apart, for the notice.
    const auto tally = [&](std::uint64_t crs, std::uint64_t lfs) {
      lfs_total += static_cast<std::uint64_t>(std::popcount(lfs));
      cr_lf_pairs += static_cast<std::uint64_t>(std::popcount(lfs & (crs << 1 | cr_before)));
      cr_before = crs >> 63;
    };
    const std::size_t windows = (count + 63) / 64;  // of 64 bytes, the last one perhaps short
    std::size_t word = 0;
    // The bytes before the line were gathered already: their LFs are all they give.
    for (; word < at.start / 64; ++word) {
      const __m512i bytes = _mm512_loadu_si512(block + 64 * word);
      tally(_mm512_cmpeq_epi8_mask(bytes, cr_bytes), _mm512_cmpeq_epi8_mask(bytes, lf_bytes));
    }
    // The bytes of the first window that lie ahead of the line.
    std::uint64_t ahead = ~std::uint64_t{0} << (at.start % 64);
    for (; word < windows; ++word) {
      const std::size_t base = 64 * word;
      // What lies past the last byte of data reads as zeros, which are no NULs.
      std::uint64_t valid = ahead;
      __m512i bytes;
      if (base + 64 <= count) [[likely]] {
        bytes = _mm512_loadu_si512(block + base);
      } else {
        const std::uint64_t data = (std::uint64_t{1} << (count - base)) - 1;
        bytes = _mm512_maskz_loadu_epi8(data, block + base);
        valid &= data;
      }
      std::uint64_t crs = _mm512_cmpeq_epi8_mask(bytes, cr_bytes);
      tally(crs, _mm512_cmpeq_epi8_mask(bytes, lf_bytes));
      if (((_mm512_cmpeq_epi8_mask(bytes, _mm512_setzero_si512()) |
            _mm512_cmpeq_epi8_mask(bytes, ctrl_z_bytes)) &
           valid) != 0) {
        return false;
      }
      crs &= ahead;
      ahead = ~std::uint64_t{0};
      while (crs != 0) {
        const std::size_t cr = base + static_cast<std::size_t>(_tzcnt_u64(crs));
        crs = _blsr_u64(crs);
        // An LF just before the CR keeps it from ending the line, unless the line is empty.
        if (cr != at.start && block[cr - 1] == kLf) return false;
        // What follows the block's last byte is still to be read; every byte is counted.
        if (cr + 1 >= count) break;
        if (cr - at.start >= kMaxTextLength) return false;
        const std::size_t line = at.start;
        at.start = cr + (block[cr + 1] == kLf ? 2 : 1);
        ++at.lines;
        visit(std::string_view(reinterpret_cast<const char*>(block) + line, cr - line));
      }
    }
    block_line_ends_.cr_lf_pairs = cr_lf_pairs;
    block_line_ends_.lone_lfs = lfs_total - cr_lf_pairs;
    block_counted_ = true;
    return true;
  }
#endif

  // Marks the block's CRs and the bytes that need judging, bit k of word w for byte
  // 64 w + k, and counts its LFs, in one pass over it.
  void MarkBlock();
  // Where the first byte that needs judging stands from `from` on, or the block's end.
  std::size_t NextSpecial(std::size_t from) const;
  // The next line, gathered byte by byte: 62 after the end.
  std::string_view GatherLine();
  bool TakeByte(unsigned char& byte);
  // Counts the LFs of the block's data from where the count stands up to `end`.
  void CountLineEnds(std::size_t end);
  bool Refill();
  // The next block's bytes, copied into the block or seen where they lie: 0 at the end.
  std::size_t NextBlock();
  // Matches the start of a disk file's data against the byte-order mark, block by block.
  void MatchMark();
  // A disk file's data has ended at a Ctrl-Z: nothing more is read.
  void EndAtCtrlZ();
  void AfterLineEnd();

  Platform* platform_ = nullptr;
  Handle handle_ = -1;
  bool device_ = false;
  bool more_data_ = true;
  // The last read reached the end of the file: once its block is used up, the data has ended.
  bool end_read_ = false;
  // How the bytes come: not asked yet, copied by reads, or seen where the system keeps them.
  enum class Source { kUnknown, kRead, kView } source_ = Source::kUnknown;
  std::unique_ptr<unsigned char[]> block_;  // where reads copy the bytes
  const unsigned char* data_ = nullptr;     // the current block's bytes
  std::size_t count_ = 0;                   // the block's bytes of data
  std::size_t position_ = 0;                // the next byte to read
  std::unique_ptr<std::uint64_t[]> cr_words_;
  std::unique_ptr<std::uint64_t[]> special_words_;
  // The first byte that needs judging at or after the line last looked at.
  std::size_t next_special_ = 0;
  std::string gathered_;  // the last line gathered byte by byte
  std::uint64_t lines_ = 0;
  LineEndCount line_ends_;
  // Whether the block is marked: blocks are marked when a line first needs the marks, and
  // not at all when the pass that counts their LFs hands out every line.
  bool marked_ = false;
  // Whether a block not marked yet is searched in the pass that counts its LFs (the AVX-512
  // way only).
  bool unmarked_pass_ = false;
  LineEndCount block_line_ends_;  // the current block's, as its marking or its pass counted them
  bool block_counted_ = false;    // block_line_ends_ holds the current block's
  std::size_t counted_ = 0;       // the block's bytes counted for line_ends_
  unsigned char byte_before_block_ = 0;  // the last byte of the block before, if any
  // The bytes of the data's start that match the byte-order mark so far; a start that
  // differs stops the matching with a count above the mark's length.
  std::size_t mark_bytes_ = 0;
};

}  // namespace zul
