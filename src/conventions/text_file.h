#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/cr_bits.h"
#include "conventions/text.h"
#include "platform/platform.h"

namespace zul {

// Files as lines of bytes, named by a number of the caller's choosing (1 to 255).
//
// Reading: a line ends at CR (with an LF right after it dropped), unless an LF came just
// before the CR; an LF alone never ends a line; NUL bytes are dropped; a Ctrl-Z ends the data
// of a disk file. Writing: bytes pass unchanged, lines end with CR LF, nothing is added at the
// end, and an existing file is emptied only when its first block reaches the disk or when it
// is closed. Every failure is raised as a run-time condition.
class TextFiles {
 public:
  explicit TextFiles(Platform& platform);
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;
  ~TextFiles();

  void OpenForReading(int number, std::string_view name);
  void CreateForWriting(int number, std::string_view name);

  [[nodiscard]] bool AtEnd(int number);
  [[nodiscard]] Text ReadLine(int number);
  // The next line without making a text of it: valid until the next call on this file.
  // The caller owns the accounting a stored line would need.
  [[nodiscard]] std::string_view ReadLineView(int number);

  // Every line from here to the end of the data, in order, to `visit` (which must leave this
  // file alone): the lines the loop `while (!AtEnd(number)) visit(ReadLineView(number));`
  // gives, with their conditions, and as fast as the block allows. A condition raised by
  // `visit` leaves the file just past the line it was handed.
  template <typename Visit>
  void ForEachLine(int number, Visit&& visit) {
    while (!AtEnd(number)) {
      VisitPlainLines(*files_[static_cast<std::size_t>(number)], visit);
      if (AtEnd(number)) return;
      visit(ReadLineByRules(number));
    }
  }

  void WriteText(int number, std::string_view text);
  void WriteLine(int number, std::string_view text);

  // Closing a number that is not open does nothing. A failure leaves the file closed.
  void CloseFile(int number);
  void CloseAll();

  // The lowest open number, or 0: the run's end closes files one at a time so that a
  // failing close does not keep the others from theirs.
  [[nodiscard]] int FirstOpen() const;

  // Reads hand out bytes from blocks of this size; the bytes are the same whatever it is.
  static constexpr std::size_t kReadBlock = 128 * 1024;
  // Writes reach the system in blocks of this size, so that a full disk keeps whole blocks.
  static constexpr std::size_t kWriteBlock = 512;

 private:
  static constexpr unsigned char kCr = 0x0D;
  static constexpr unsigned char kLf = 0x0A;
  static constexpr unsigned char kCtrlZ = 0x1A;

  struct OpenFile {
    int number = 0;
    Access direction = Access::kRead;
    Handle handle = -1;
    bool more_data = true;
    bool empty_pending = false;
    bool device = false;
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t count = 0;     // reading: valid bytes in the buffer
    std::size_t position = 0;  // reading: next byte; writing: bytes waiting
    std::string full_name;
    std::string line;  // a line that could not be handed out as a view of the buffer
    // Reading: the block holds no NUL and no Ctrl-Z from where they were last looked for up
    // to here, and whether the byte here is one (see CleanStretch).
    std::size_t clean_end = 0;
    bool special_at_clean_end = false;
  };
  // How far ahead of the lines the block is searched for NUL and Ctrl-Z at a time.
  static constexpr std::size_t kCleanStretch = 2048;

  // Whether the line from `start` to the CR at `cr` is a usual one: it holds none of the
  // bytes that need judging (an LF just before the CR, a NUL or a Ctrl-Z) and is shorter
  // than the longest text.
  bool PlainLine(OpenFile& file, const unsigned char* start, const unsigned char* cr) {
    if (cr != start && cr[-1] == kLf) return false;
    if (static_cast<std::size_t>(cr - start) >= kMaxTextLength) return false;
    const auto stop = static_cast<std::size_t>(cr - file.buffer.get());
    return stop <= file.clean_end ||
           CleanStretch(file, static_cast<std::size_t>(start - file.buffer.get()), stop);
  }

  // The CR that ends the line at `start` when the line lies whole in the block before it and
  // is a usual one; nullptr otherwise.
  const unsigned char* PlainLineEnd(OpenFile& file, const unsigned char* start) {
    const unsigned char* end = file.buffer.get() + file.count;
    const auto* cr = static_cast<const unsigned char*>(
        std::memchr(start, kCr, static_cast<std::size_t>(end - start)));
    return cr != nullptr && PlainLine(file, start, cr) ? cr : nullptr;
  }

  // The usual lines from the file's position on, one after another without a call: each
  // lies whole before a CR that is not the block's last byte and is a usual line. Stops
  // before the first other line.
  template <typename Visit>
  void VisitPlainLines(OpenFile& file, Visit& visit) {
    const unsigned char* const block = file.buffer.get();
    const unsigned char* const end = block + file.count;
    // The position is kept here and handed back however the loop ends, by a condition that
    // `visit` raises as well.
    struct PositionKeeper {
      OpenFile& file;
      const unsigned char* const block;
      const unsigned char* start;
      ~PositionKeeper() { file.position = static_cast<std::size_t>(start - block); }
    } at{file, block, block + file.position};
    // The CRs are found 64 bytes at a time, from the block's start: `crs` holds those of the
    // window that lie ahead of the line. The block's size is a multiple of 64, and the bytes
    // past its data up to the window's end are zeros.
    const unsigned char* window = block + (file.position & ~std::size_t{63});
    std::uint64_t crs = CrBits(window) & (~std::uint64_t{0} << (file.position & 63));
    while (true) {
      while (crs == 0) {
        window += 64;
        if (window >= end) return;
        crs = CrBits(window);
      }
      const unsigned char* cr = window + std::countr_zero(crs);
      crs &= crs - 1;
      if (cr + 1 >= end || !PlainLine(file, at.start, cr)) return;
      const unsigned char* line = at.start;
      // Past the CR, and past an LF right after it.
      at.start = cr + (cr[1] == kLf ? 2 : 1);
      visit(std::string_view(reinterpret_cast<const char*>(line),
                             static_cast<std::size_t>(cr - line)));
    }
  }

  std::string_view ReadLineByRules(int number);
  bool CleanStretch(OpenFile& file, std::size_t from, std::size_t end);
  OpenFile& Find(int number, int condition_if_missing);
  // The record of a file about to be opened, with its buffer: 7 without memory for them.
  std::unique_ptr<OpenFile> MakeRecord(int number, std::string_view name, std::size_t buffer_size,
                                       std::string* full);
  void Write(int number, std::string_view text, std::string_view line_end);
  bool TakeByte(OpenFile& file, unsigned char& byte);
  bool Refill(OpenFile& file);
  void AfterLineEnd(OpenFile& file);
  std::string_view GatherLine(OpenFile& file, unsigned char first);
  void Put(OpenFile& file, std::string_view bytes);
  void FlushBuffer(OpenFile& file);
  [[noreturn]] void GiveUpFull(OpenFile& file);
  void Release(int number);

  Platform& platform_;
  std::array<std::unique_ptr<OpenFile>, 256> files_;
};

}  // namespace zul
