#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
  struct OpenFile;

  OpenFile& Find(int number, int condition_if_missing);
  std::unique_ptr<OpenFile> MakeRecord(int number, std::string_view name, std::string* full);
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
