#include "conventions/text_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "conventions/file_conditions.h"
#include "conventions/file_name.h"

namespace zul {

TextFiles::TextFiles(FileSystem& platform) : platform_(platform) {}

TextFiles::~TextFiles() {
  // Only reached without the run's end having closed the files, as in a test that stops
  // early: give the handles back without writing.
  for (auto& file : files_) {
    if (file) (void)platform_.Close(file->handle);
  }
}

TextFiles::OpenFile& TextFiles::Find(int number, Condition condition_if_missing) {
  if (number < 1 || number > 255 || !files_[static_cast<std::size_t>(number)]) {
    RaiseCondition(condition_if_missing);
  }
  return *files_[static_cast<std::size_t>(number)];
}

TextFiles::FileNames TextFiles::NamesOf(int number) {
  const OpenFile& file = Find(number, Condition::kBadFileNameOrNumber);
  return {file.name, file.full_name};
}

LineReader& TextFiles::Reading(int number) {
  return *files_[static_cast<std::size_t>(number)]->reading;
}

void TextFiles::NoteFile(RunTimeCondition& condition, std::string_view name,
                         std::string_view full_name) {
  FileFailure* failure = condition.file();
  if (failure == nullptr || !failure->name.empty()) return;
  failure->name = name;
  failure->full_name = full_name;
}

void TextFiles::NoteFile(RunTimeCondition& condition, int number) const {
  if (number < 1 || number > 255 || !files_[static_cast<std::size_t>(number)]) return;
  const OpenFile& file = *files_[static_cast<std::size_t>(number)];
  // A condition that what the file holds caused (a size that is no number, a line longer
  // than a text may be) is the file's too; running out of memory is the run's own.
  if (condition.file() == nullptr && condition.condition() != Condition::kOutOfMemory) {
    try {
      condition.set_file({});
    } catch (const std::bad_alloc&) {
      return;  // no memory for the notice: the report says what matters
    }
  }
  NoteFile(condition, file.name, file.full_name);
}

std::unique_ptr<TextFiles::OpenFile> TextFiles::MakeRecord(int number, std::string_view name,
                                                           Access direction) {
  ExpandFileName(name, platform_, expanded_);
  if (expanded_.wildcard) {
    RaiseFileRefusal(Condition::kBadFileName,
                     "refused as a DOS file name (a wildcard, \"*\" or \"?\", names no one file)");
  }
  if (number < 1 || number > 255) RaiseCondition(Condition::kBadFileNameOrNumber);
  if (files_[static_cast<std::size_t>(number)]) RaiseCondition(Condition::kFileAlreadyOpen);
  try {
    std::unique_ptr<OpenFile> file =
        spare_record_ ? std::move(spare_record_) : std::make_unique<OpenFile>();
    file->number = number;
    file->handle = -1;
    file->device = false;
    file->name = name;
    file->full_name.swap(expanded_.full_name);  // the record's memory serves the next one
    if (direction == Access::kRead) {
      file->reading = spare_reader_ ? std::move(spare_reader_) : std::make_unique<LineReader>();
    } else {
      file->writing.emplace().block = spare_write_block_
                                          ? std::move(spare_write_block_)
                                          : std::make_unique<unsigned char[]>(kWriteBlock);
    }
    return file;
  } catch (const std::bad_alloc&) {
    RaiseCondition(Condition::kOutOfMemory);
  }
}

void TextFiles::OpenForReading(int number, std::string_view name) {
  Open(number, name, Access::kRead);
}

void TextFiles::CreateForWriting(int number, std::string_view name) {
  Open(number, name, Access::kWrite);
}

void TextFiles::Open(int number, std::string_view name, Access direction) {
  std::unique_ptr<OpenFile> file;
  try {
    file = MakeRecord(number, name, direction);
    if (direction == Access::kRead) {
      OpenRecordForReading(*file);
    } else {
      OpenRecordForWriting(*file);
    }
  } catch (RunTimeCondition& condition) {
    NoteFile(condition, name, file ? std::string_view(file->full_name) : std::string_view());
    throw;
  } catch (const std::bad_alloc&) {
    // Opened but not yet held under its number: its handle goes back here.
    if (file && file->handle >= 0) (void)platform_.Close(file->handle);
    throw;
  }
  files_[static_cast<std::size_t>(number)] = std::move(file);
  NoteOpened(number);
}

void TextFiles::OpenRecordForReading(OpenFile& record) {
  const OpenResult opened = platform_.OpenExisting(record.full_name, Access::kRead);
  if (opened.error != OsError::kNone) {
    RaiseFileCondition(RefusedOpenCondition(opened.error, Condition::kFileNotFound), opened.code);
  }
  record.handle = opened.handle;
  record.device = opened.device;
  record.reading->Attach(platform_, record.handle, record.device, opened.size);
}

void TextFiles::OpenRecordForWriting(OpenFile& record) {
  for (int number = 1; number <= highest_open_; ++number) {
    const auto& other = files_[static_cast<std::size_t>(number)];
    if (other && other->full_name == record.full_name) {
      RaiseCondition(Condition::kFileAlreadyOpen);
    }
  }
  const OpenResult opened = platform_.OpenForWriting(record.full_name);
  // Missing only where the file to be made was lost on its way.
  if (opened.error == OsError::kFileMissing) {
    RaiseFileCondition(Condition::kFileNotFound, opened.code);
  }
  if (opened.error != OsError::kNone) {
    RaiseFileCondition(RefusedOpenCondition(opened.error, Condition::kTooManyFiles),
                       FileFailure{{}, {}, opened.code, {}, true});
  }
  record.handle = opened.handle;
  record.device = opened.device;
  // An existing file keeps its contents until the first block or the close replaces them;
  // a file just made has none to lose.
  record.writing->cut_before_first_write = !record.device && !opened.made;
  record.writing->old_size = opened.size;
}

bool TextFiles::AtEnd(int number) {
  OpenFile& file = Find(number, Condition::kBadFileNameOrNumber);
  if (!file.reading) RaiseCondition(Condition::kBadFileMode);
  return OnFile(number, [&] { return file.reading->AtEnd(); });
}

void TextFiles::CountEntries(int number, kernels::EntryTally& tally, RunningSum& bytes) {
  if (AtEnd(number)) return;
  OnFile(number, [&] {
    CountListingLines(platform_, files_[static_cast<std::size_t>(number)]->handle, Reading(number),
                      tally, bytes, split_);
  });
}

Text TextFiles::ReadLine(int number) {
  OpenFile& file = Find(number, Condition::kBadFileNameOrNumber);
  if (!file.reading) RaiseCondition(Condition::kInputPastEndOfFile);
  return OnFile(number, [&] { return Text(file.reading->ReadLine()); });
}

void TextFiles::Put(OpenFile& file, std::string_view bytes) {
  WriteState& writing = *file.writing;
  while (!bytes.empty()) {
    if (writing.waiting == kWriteBlock) FlushBlock(file);
    const std::size_t n = std::min(bytes.size(), kWriteBlock - writing.waiting);
    std::memcpy(writing.block.get() + writing.waiting, bytes.data(), n);
    writing.waiting += n;
    bytes.remove_prefix(n);
  }
}

// WriteText and WriteLine put the usual line straight into the block's room (WriteUsual);
// what does not fit there, a device's line, and any misuse of a number, go through Write,
// which puts them byte by byte as the block fills, each block handed on as it is full.

void TextFiles::Write(int number, std::string_view text, std::string_view line_end) {
  OpenFile& file = Find(number, Condition::kBadFileNameOrNumber);
  if (!file.writing) RaiseCondition(Condition::kBadFileMode);
  // A line that fits in the block's room went in by WriteUsual: here is every other.
  OnFile(number, [&] {
    Put(file, text);
    Put(file, line_end);
    if (file.device) FlushBlock(file);  // a device gets what it was handed at once
  });
}

void TextFiles::FlushBlock(OpenFile& file) {
  WriteState& writing = *file.writing;
  // The waiting bytes are handed on once: after a failure they are not tried again, so the
  // file never gets a later block without the ones before it.
  const std::size_t waiting = writing.waiting;
  writing.waiting = 0;
  // The old contents go before the first block, except where that block replaces every old
  // byte: then only a write that stores less than the old contents leaves some to cut, and
  // the cut follows it. Either way the file holds just what was written.
  bool cut_if_short = false;
  if (writing.cut_before_first_write) {
    writing.cut_before_first_write = false;
    const bool replaced_whole =
        writing.old_size >= 0 && static_cast<std::uint64_t>(writing.old_size) <= waiting;
    if (replaced_whole) {
      cut_if_short = writing.old_size > 0;
    } else {
      Cut(file);
    }
  }
  if (waiting == 0) return;
  const IoResult written = platform_.Write(
      file.handle, std::as_bytes(std::span<const unsigned char>(writing.block.get(), waiting)));
  if (cut_if_short && written.count < static_cast<std::uint64_t>(writing.old_size)) Cut(file);
  if (written.error == OsError::kNoSpace) GiveUpFull(file, written.code);
  // A write that stored less without a failure of its own: the disk is full.
  if (written.error == OsError::kNone && written.count < waiting) GiveUpFull(file, 0);
  if (written.error != OsError::kNone) {
    RaiseFileCondition(FailedTransferCondition(written.error, file.device), written.code);
  }
}

// Cuts the file at its pointer: the old contents from there on are gone.
void TextFiles::Cut(OpenFile& file) {
  const OsStatus cut = platform_.Truncate(file.handle);
  if (cut.error == OsError::kNoSpace) GiveUpFull(file, cut.code);
  if (cut.error != OsError::kNone) {
    RaiseFileCondition(FailedTransferCondition(cut.error, file.device), cut.code);
  }
}

// The disk took less than it was handed: keep what it took and give the file up.
void TextFiles::GiveUpFull(OpenFile& file, SystemCode code) {
  FileFailure failure{std::move(file.name), std::move(file.full_name), code, {}};
  (void)platform_.Close(file.handle);
  Release(file.number);
  RaiseFileCondition(Condition::kDiskFull, std::move(failure));
}

void TextFiles::Release(int number) {
  std::unique_ptr<OpenFile>& file = files_[static_cast<std::size_t>(number)];
  // What the next file opened would take anew is kept for it instead.
  if (file->reading && !spare_reader_) spare_reader_ = std::move(file->reading);
  if (file->writing && !spare_write_block_) spare_write_block_ = std::move(file->writing->block);
  file->reading.reset();
  file->writing.reset();
  if (!spare_record_) {
    spare_record_ = std::move(file);
  } else {
    file.reset();
  }
  NoteClosed();
}

TextFiles::FileNotes TextFiles::CloseFile(int number) {
  FileNotes notes;  // one object for every return, made in the caller's place
  if (number < 1 || number > 255 || !files_[static_cast<std::size_t>(number)]) return notes;
  OpenFile& file = *files_[static_cast<std::size_t>(number)];
  const bool writing = file.writing.has_value();
  if (writing && !file.device) {
    try {
      FlushBlock(file);
    } catch (RunTimeCondition& condition) {
      // The file is given up closed, whatever its flush met.
      if (files_[static_cast<std::size_t>(number)]) {
        NoteFile(condition, number);
        (void)platform_.Close(file.handle);
        Release(number);
      }
      throw;
    }
  }
  if (file.reading) {
    const LineEndCount line_ends = file.reading->line_ends();
    try {
      const bool lf_line_ends = HasLfLineEnds(line_ends);
      const bool mark = file.reading->starts_with_byte_order_mark();
      if (lf_line_ends || mark) {
        noted_files_.push_back({file.name, file.full_name, line_ends.lines, lf_line_ends, mark});
        // Told only once the notices hold it, so that the two never differ.
        notes = {lf_line_ends ? std::optional(line_ends.lines) : std::nullopt, mark};
      }
    } catch (const std::bad_alloc&) {
      // No memory for the notice: the file still closes, and the run goes on to its end.
    }
  }
  const OsStatus closed = platform_.Close(file.handle);
  if (closed.error != OsError::kNone && writing) {
    const bool device = file.device;
    FileFailure failure{std::move(file.name), std::move(file.full_name), closed.code, {}};
    Release(number);
    RaiseFileCondition(FailedTransferCondition(closed.error, device), std::move(failure));
  }
  // The record keeps its names' room for the next file it is used for.
  Release(number);
  return notes;
}

void TextFiles::GiveUp(int number) {
  if (number < 1 || number > 255 || !files_[static_cast<std::size_t>(number)]) return;
  (void)platform_.Close(files_[static_cast<std::size_t>(number)]->handle);
  Release(number);
}

void TextFiles::CloseAll() {
  for (int number = FirstOpen(); number != 0; number = FirstOpen()) CloseFile(number);
}

int TextFiles::FirstOpen() const {
  for (int number = 1; number <= highest_open_; ++number) {
    if (files_[static_cast<std::size_t>(number)]) return number;
  }
  return 0;
}

}  // namespace zul
