#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
// in the block before a CR and holds none of the bytes that need judging, is handed out as it
// stands there, many at a time; every other line is gathered byte by byte by the rules.
class LineReader {
 public:
  // Takes the block's memory: 7 "Out of memory" without it. The file comes later, so that
  // a run without memory never opens it.
  LineReader();
  void Attach(Platform& platform, Handle handle, bool device);

  // Whether the data has ended; reads the next block when this one is used up.
  [[nodiscard]] bool AtEnd();
  // The next line, valid until the next call: 62 "Input past end of file" after the end.
  [[nodiscard]] std::string_view ReadLine();

  // Every line from here to the end of the data, in order, to `visit`: the lines that
  // `while (!AtEnd()) visit(ReadLine());` gives, with their conditions. A condition raised by
  // `visit` leaves the reader just past the line it was handed.
  template <typename Visit>
  void ForEachLine(Visit&& visit) {
    while (!AtEnd()) {
      for (std::size_t found; (found = FindUsualLines(kBatchSize)) != 0;) {
        for (std::size_t k = 0; k < found; ++k) {
          const UsualLine& line = batch_[k];
          position_ = line.next;
          visit(std::string_view(reinterpret_cast<const char*>(block_.get()) + line.start,
                                 line.length));
        }
      }
      if (AtEnd()) return;
      visit(GatherLine());
    }
  }

  // Bytes are asked of the system in blocks of this size; the lines are the same whatever
  // it is, and whatever the system hands back at a time.
  static constexpr std::size_t kBlockSize = 128 * 1024;

 private:
  // A usual line found ahead: where it starts, its length, and where the line after it
  // starts, as offsets into the block.
  struct UsualLine {
    std::uint32_t start;
    std::uint32_t length;
    std::uint32_t next;
  };
  static constexpr std::size_t kBatchSize = 256;

  // The usual lines from the position on, at most `most` of them, into the batch; stops
  // before the first other line. The position stays where it is.
  std::size_t FindUsualLines(std::size_t most);
  bool IsUsualLine(const unsigned char* start, const unsigned char* cr);
  bool CleanStretch(std::size_t from, std::size_t end);
  // The next line by the rules, byte by byte: 62 after the end.
  std::string_view GatherLine();
  bool TakeByte(unsigned char& byte);
  bool Refill();
  void AfterLineEnd();

  Platform* platform_ = nullptr;
  Handle handle_ = -1;
  bool device_ = false;
  bool more_data_ = true;
  std::unique_ptr<unsigned char[]> block_;
  std::size_t count_ = 0;     // the block's bytes of data
  std::size_t position_ = 0;  // the next byte to read
  // The block holds no NUL and no Ctrl-Z from where they were last looked for up to here,
  // and whether the byte here is one (see CleanStretch).
  std::size_t clean_end_ = 0;
  bool special_at_clean_end_ = false;
  std::string gathered_;  // the last line gathered byte by byte
  std::unique_ptr<UsualLine[]> batch_;
};

}  // namespace zul
