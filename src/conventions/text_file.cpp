#include "conventions/text_file.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "conventions/file_conditions.h"
#include "conventions/file_name.h"

namespace zul {

TextFiles::TextFiles(Platform& platform) : platform_(platform) {}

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

LineReader& TextFiles::Reading(int number) {
  return *files_[static_cast<std::size_t>(number)]->reading;
}

std::unique_ptr<TextFiles::OpenFile> TextFiles::MakeRecord(int number, std::string_view name,
                                                           Access direction) {
  ExpandedName expanded = ExpandFileName(name, platform_);
  if (expanded.wildcard) RaiseCondition(Condition::kBadFileName);
  if (number < 1 || number > 255) RaiseCondition(Condition::kBadFileNameOrNumber);
  if (files_[static_cast<std::size_t>(number)]) RaiseCondition(Condition::kFileAlreadyOpen);
  try {
    auto file = std::make_unique<OpenFile>();
    file->number = number;
    file->full_name = std::move(expanded.full_name);
    if (direction == Access::kRead) {
      file->reading.emplace();
    } else {
      file->writing.emplace().block.reset(new unsigned char[kWriteBlock]);
    }
    return file;
  } catch (const std::bad_alloc&) {
    RaiseCondition(Condition::kOutOfMemory);
  }
}

void TextFiles::OpenForReading(int number, std::string_view name) {
  auto file = MakeRecord(number, name, Access::kRead);
  const OpenResult opened = platform_.OpenExisting(file->full_name, Access::kRead);
  if (opened.error != OsError::kNone) {
    RaiseCondition(RefusedOpenCondition(opened.error, Condition::kFileNotFound));
  }
  file->handle = opened.handle;
  file->device = platform_.IsCharacterDevice(opened.handle);
  file->reading->Attach(platform_, file->handle, file->device);
  files_[static_cast<std::size_t>(number)] = std::move(file);
}

void TextFiles::CreateForWriting(int number, std::string_view name) {
  auto file = MakeRecord(number, name, Access::kWrite);
  for (const auto& other : files_) {
    if (other && other->full_name == file->full_name) {
      RaiseCondition(Condition::kFileAlreadyOpen);
    }
  }
  OpenResult opened = platform_.OpenExisting(file->full_name, Access::kWrite);
  if (opened.error == OsError::kFileMissing) {
    opened = platform_.Create(file->full_name);
    if (opened.error == OsError::kFileMissing) RaiseCondition(Condition::kFileNotFound);
  }
  if (opened.error != OsError::kNone) {
    RaiseCondition(RefusedOpenCondition(opened.error, Condition::kTooManyFiles));
  }
  file->handle = opened.handle;
  file->device = platform_.IsCharacterDevice(opened.handle);
  // An existing file keeps its contents until the first block or the close replaces them;
  // a file just made has none to lose.
  file->writing->cut_before_first_write = !file->device && !opened.made;
  files_[static_cast<std::size_t>(number)] = std::move(file);
}

bool TextFiles::AtEnd(int number) {
  OpenFile& file = Find(number, Condition::kBadFileNameOrNumber);
  if (!file.reading) RaiseCondition(Condition::kBadFileMode);
  return file.reading->AtEnd();
}

Text TextFiles::ReadLine(int number) {
  OpenFile& file = Find(number, Condition::kBadFileNameOrNumber);
  if (!file.reading) RaiseCondition(Condition::kInputPastEndOfFile);
  return Text(file.reading->ReadLine());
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

void TextFiles::WriteText(int number, std::string_view text) { Write(number, text, {}); }

void TextFiles::WriteLine(int number, std::string_view text) { Write(number, text, "\r\n"); }

void TextFiles::Write(int number, std::string_view text, std::string_view line_end) {
  OpenFile& file = Find(number, Condition::kBadFileNameOrNumber);
  if (!file.writing) RaiseCondition(Condition::kBadFileMode);
  Put(file, text);
  Put(file, line_end);
  // A device gets what it was handed at once.
  if (file.device) FlushBlock(file);
}

void TextFiles::FlushBlock(OpenFile& file) {
  WriteState& writing = *file.writing;
  // The waiting bytes are handed on once: after a failure they are not tried again, so the
  // file never gets a later block without the ones before it.
  const std::size_t waiting = writing.waiting;
  writing.waiting = 0;
  if (writing.cut_before_first_write) {
    writing.cut_before_first_write = false;
    // The file pointer is still at the start: cutting there removes the old contents.
    const OsError cut = platform_.Truncate(file.handle);
    if (cut == OsError::kNoSpace) GiveUpFull(file);
    if (cut != OsError::kNone) RaiseCondition(FailedTransferCondition(cut));
  }
  if (waiting == 0) return;
  const IoResult written = platform_.Write(
      file.handle, std::as_bytes(std::span<const unsigned char>(writing.block.get(), waiting)));
  if (written.error == OsError::kNoSpace ||
      (written.error == OsError::kNone && written.count < waiting)) {
    GiveUpFull(file);
  }
  if (written.error != OsError::kNone) RaiseCondition(FailedTransferCondition(written.error));
}

// The disk took less than it was handed: keep what it took and give the file up.
void TextFiles::GiveUpFull(OpenFile& file) {
  const int number = file.number;
  (void)platform_.Close(file.handle);
  Release(number);
  RaiseCondition(Condition::kDiskFull);
}

void TextFiles::Release(int number) { files_[static_cast<std::size_t>(number)].reset(); }

void TextFiles::CloseFile(int number) {
  if (number < 1 || number > 255 || !files_[static_cast<std::size_t>(number)]) return;
  OpenFile& file = *files_[static_cast<std::size_t>(number)];
  const bool writing = file.writing.has_value();
  if (writing && !file.device) {
    try {
      FlushBlock(file);
    } catch (const RunTimeCondition&) {
      // The file is given up closed, whatever its flush met.
      if (files_[static_cast<std::size_t>(number)]) {
        (void)platform_.Close(file.handle);
        Release(number);
      }
      throw;
    }
  }
  const Handle handle = file.handle;
  Release(number);
  const OsError closed = platform_.Close(handle);
  if (closed != OsError::kNone && writing) RaiseCondition(FailedTransferCondition(closed));
}

void TextFiles::CloseAll() {
  for (int number = FirstOpen(); number != 0; number = FirstOpen()) CloseFile(number);
}

int TextFiles::FirstOpen() const {
  for (int number = 1; number <= 255; ++number) {
    if (files_[static_cast<std::size_t>(number)]) return number;
  }
  return 0;
}

}  // namespace zul
