#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/file_name.h"
#include "conventions/line_reader.h"
#include "conventions/listing_count.h"
#include "conventions/run_time_condition.h"
#include "conventions/running_sum.h"
#include "conventions/text.h"
#include "platform/platform.h"

namespace zul {

// A file open for writing: the bytes waiting for a whole block, and whether the file's old
// contents are still to be cut off before the first block reaches it.
struct WriteState {
  std::unique_ptr<unsigned char[]> block;
  std::size_t waiting = 0;
  bool cut_before_first_write = false;
  std::int64_t old_size = -1;  // the old contents' size, where the platform told it
};

// Files as lines of bytes, named by a number of the caller's choosing (1 to 255).
//
// Reading follows the line rules of LineReader. Writing: bytes pass unchanged, lines end
// with CR LF, nothing is added at the end, and an existing file is emptied only when its
// first block reaches the disk or when it is closed. Every failure is raised as a run-time
// condition.
class TextFiles {
 public:
  explicit TextFiles(FileSystem& platform);
  TextFiles(const TextFiles&) = delete;
  TextFiles& operator=(const TextFiles&) = delete;
  ~TextFiles();

  void OpenForReading(int number, std::string_view name);
  void CreateForWriting(int number, std::string_view name);

  [[nodiscard]] bool AtEnd(int number);
  [[nodiscard]] Text ReadLine(int number);

  // Every line from here to the end of the data, in order, to `visit` (which must leave this
  // file alone), without making a text of each: the lines the loop
  // `while (!AtEnd(number)) visit(ReadLine(number));` gives, with their conditions. The
  // visitor owns the accounting a stored line would need. A condition raised by `visit`
  // leaves the file just past the line it was handed.
  template <typename Visit>
  void ForEachLine(int number, Visit&& visit) {
    if (AtEnd(number)) return;
    try {
      Reading(number).ForEachLine(visit);
    } catch (RunTimeCondition& condition) {
      NoteFile(condition, number);
      throw;
    }
  }

  // Every line from here to the end of the data counted as a listing's lines, into `tally`
  // whose other entries add to `bytes` (CountListingLines: a large listing in two parts at
  // once), with the conditions the loop above gives.
  void CountEntries(int number, kernels::EntryTally& tally, RunningSum& bytes);
  // When a listing is counted in two parts: as it pays, unless a test says otherwise.
  void SetScanSplit(const ScanSplit& split) { split_ = split; }

  void WriteText(int number, std::string_view text) { WriteUsual(number, text, {}); }
  void WriteLine(int number, std::string_view text) { WriteUsual(number, text, kCrLf); }
  // The lines in order as WriteLine writes each, the last as WriteText does where `end_last`
  // is not set: the file is looked up once for them all.
  void WriteLines(int number, std::span<const std::string_view> lines, bool end_last) {
    OpenFile* const file =
        number >= 1 && number <= 255 ? files_[static_cast<std::size_t>(number)].get() : nullptr;
    // What a line that fits in the block's room needs; a write that returns leaves it so.
    const bool usual = file != nullptr && file->writing && !file->device;
    const auto put = [&](std::string_view line, std::string_view line_end) {
      if (!usual || !PutInRoom(*file->writing, line, line_end)) Write(number, line, line_end);
    };
    if (lines.empty()) return;
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) put(lines[k], kCrLf);
    if (end_last) {
      put(lines.back(), kCrLf);
    } else {
      put(lines.back(), {});
    }
  }

  // What the notices after the run tell of a file read as lines: its line ends were LF
  // alone, or it starts with a UTF-8 byte-order mark (nothing, for any other file).
  struct FileNotes {
    std::optional<std::uint64_t> lf_lines;  // read with LF line ends alone, as that many lines
    bool byte_order_mark = false;
  };

  // Closing a number that is not open does nothing. A failure leaves the file closed.
  // Returns what the notices will tell of the file closed.
  FileNotes CloseFile(int number);
  void CloseAll();
  // The file is given up without a write, its handle given back: for a close that met a
  // failure of its own making (no memory left) and left the file open.
  void GiveUp(int number);

  // The names an open file was opened under: as the program named it, and as expanded.
  struct FileNames {
    std::string_view name;
    std::string_view full_name;
  };
  [[nodiscard]] FileNames NamesOf(int number);

  // The lowest open number, or 0: the run's end closes files one at a time so that a
  // failing close does not keep the others from theirs.
  [[nodiscard]] int FirstOpen() const;

  // A file read as lines that a notice after the run tells of: its line ends were LF alone,
  // or it starts with a UTF-8 byte-order mark, or both.
  struct NotedFile {
    std::string name;  // as the program named it
    std::string full_name;
    std::uint64_t lines;
    bool lf_line_ends;
    bool byte_order_mark;
  };
  // Every such file closed so far, in the order they were closed.
  [[nodiscard]] const std::vector<NotedFile>& noted_files() const { return noted_files_; }

  static constexpr std::string_view kCrLf = "\r\n";
  static constexpr std::size_t kReadBlock = LineReader::kBlockSize;
  // Writes reach the system in blocks of this size, so that a full disk keeps whole blocks.
  static constexpr std::size_t kWriteBlock = 512;

 private:
  struct OpenFile {
    int number = 0;
    Handle handle = -1;
    bool device = false;
    std::string name;  // as the program named it
    std::string full_name;
    std::unique_ptr<LineReader> reading;  // exactly one of the two is there
    std::optional<WriteState> writing;
  };

  OpenFile& Find(int number, Condition condition_if_missing);
  // A condition raised on the file open as `number` learns which file it was; one raised
  // before the file had a number learns it from the name.
  void NoteFile(RunTimeCondition& condition, int number) const;
  static void NoteFile(RunTimeCondition& condition, std::string_view name,
                       std::string_view full_name);
  template <typename Operation>
  decltype(auto) OnFile(int number, Operation&& operation) {
    try {
      return operation();
    } catch (RunTimeCondition& condition) {
      NoteFile(condition, number);
      throw;
    }
  }
  LineReader& Reading(int number);
  // The record of a file about to be opened, as the name rules expand its name, with the
  // memory for its block: 7 without it.
  // Inline, as the steps of Open below: every file opened takes them.
  [[gnu::always_inline]] inline std::unique_ptr<OpenFile> MakeRecord(int number,
                                                                     std::string_view name,
                                                                     Access direction);
  // Opens the file, and holds it under the number once it is open.
  [[gnu::always_inline]] inline void Open(int number, std::string_view name, Access direction);
  // Opens the file a new record names, as the record's direction asks.
  [[gnu::always_inline]] inline void OpenRecordForReading(OpenFile& record);
  [[gnu::always_inline]] inline void OpenRecordForWriting(OpenFile& record);
  // The text and the line end into the block where they fit in its room, else by Write.
  void WriteUsual(int number, std::string_view text, std::string_view line_end) {
    if (number >= 1 && number <= 255) {
      OpenFile* const file = files_[static_cast<std::size_t>(number)].get();
      if (file != nullptr && file->writing && !file->device &&
          PutInRoom(*file->writing, text, line_end)) {
        return;
      }
    }
    Write(number, text, line_end);
  }
  void Write(int number, std::string_view text, std::string_view line_end);
  void Put(OpenFile& file, std::string_view bytes);
  // Puts the bytes into the block where they fit in the room it has left, so that no byte
  // meets a full block and nothing is handed on: false, and nothing put, where they do not.
  static bool PutInRoom(WriteState& writing, std::string_view text, std::string_view line_end) {
    const std::size_t size = text.size() + line_end.size();
    if (size > kWriteBlock - writing.waiting) return false;
    unsigned char* const at = writing.block.get() + writing.waiting;
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    if (!line_end.empty()) std::memcpy(at + text.size(), line_end.data(), line_end.size());
    writing.waiting += size;
    return true;
  }
  // Inline: every file written ends its last block here.
  [[gnu::always_inline]] inline void FlushBlock(OpenFile& file);
  void Cut(OpenFile& file);
  [[noreturn]] void GiveUpFull(OpenFile& file, SystemCode code);
  // Inline: every close ends here.
  [[gnu::always_inline]] inline void Release(int number);
  // The open numbers' bounds, as a number is held or released.
  void NoteOpened(int number) {
    highest_open_ = std::max(highest_open_, number);
    ++open_count_;
  }
  void NoteClosed() {
    if (--open_count_ == 0) {
      highest_open_ = 0;  // the usual close: the one file open was this one
      return;
    }
    while (highest_open_ > 0 && !files_[static_cast<std::size_t>(highest_open_)]) --highest_open_;
  }

  FileSystem& platform_;
  std::array<std::unique_ptr<OpenFile>, 256> files_;
  int highest_open_ = 0;  // no number above it is open
  int open_count_ = 0;    // the numbers open
  // The record, the reader and the write block of the files closed last, kept for the next
  // files opened: a run opens four a directory.
  std::unique_ptr<OpenFile> spare_record_;
  std::unique_ptr<LineReader> spare_reader_;
  std::unique_ptr<unsigned char[]> spare_write_block_;
  std::vector<NotedFile> noted_files_;
  // The full name of the file being opened, its memory kept from one opening to the next.
  ExpandedName expanded_;
  ScanSplit split_;
};

}  // namespace zul
