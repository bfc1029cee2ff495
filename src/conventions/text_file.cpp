#include "conventions/text_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "conventions/file_name.h"
#include "conventions/run_time_condition.h"

namespace zul {
namespace {

// CR, LF and Ctrl-Z are the class's own: its inline reading needs them too.
constexpr unsigned char kNul = 0x00;

// A line of this many bytes cannot be held: a text has at most one byte less.
constexpr std::size_t kLineLimit = kMaxTextLength;

// What a refused open means. The refusals that name no reason of their own mean a missing
// file when reading (the lack of a free handle alike) and "Too many files" when opening an
// existing file for writing or creating one (no handle, no directory entry, anything else).
int OpenCondition(OsError error, int otherwise) {
  switch (error) {
    case OsError::kPathMissing:
      return condition::kPathNotFound;
    case OsError::kAccessDenied:
    case OsError::kIsDirectory:
      return condition::kPathFileAccessError;
    case OsError::kSharingViolation:
    case OsError::kWriteProtected:
      return condition::kPermissionDenied;
    case OsError::kIo:
      return condition::kDeviceIoError;
    default:
      return otherwise;
  }
}

// What a failed read or write means; a write that stored less than it was handed is 61.
int TransferCondition(OsError error) {
  switch (error) {
    case OsError::kNoSpace:
      return condition::kDiskFull;
    case OsError::kSharingViolation:
    case OsError::kWriteProtected:
      return condition::kPermissionDenied;
    case OsError::kIo:
      return condition::kDeviceIoError;
    default:
      return condition::kPathFileAccessError;
  }
}

}  // namespace

TextFiles::TextFiles(Platform& platform) : platform_(platform) {}

TextFiles::~TextFiles() {
  // Only reached without the run's end having closed the files, as in a test that stops
  // early: give the handles back without writing.
  for (auto& file : files_) {
    if (file) (void)platform_.Close(file->handle);
  }
}

TextFiles::OpenFile& TextFiles::Find(int number, int condition_if_missing) {
  if (number < 1 || number > 255 || !files_[static_cast<std::size_t>(number)]) {
    RaiseCondition(condition_if_missing);
  }
  return *files_[static_cast<std::size_t>(number)];
}

std::unique_ptr<TextFiles::OpenFile> TextFiles::MakeRecord(int number, std::string_view name,
                                                           std::size_t buffer_size,
                                                           std::string* full) {
  ExpandedName expanded = ExpandFileName(name, platform_);
  if (expanded.wildcard) RaiseCondition(condition::kBadFileName);
  if (number < 1 || number > 255) RaiseCondition(condition::kBadFileNameOrNumber);
  if (files_[static_cast<std::size_t>(number)]) RaiseCondition(condition::kFileAlreadyOpen);
  *full = std::move(expanded.full_name);
  try {
    auto file = std::make_unique<OpenFile>();
    file->number = number;
    file->buffer.reset(new unsigned char[buffer_size]);
    return file;
  } catch (const std::bad_alloc&) {
    RaiseCondition(condition::kOutOfMemory);
  }
}

void TextFiles::OpenForReading(int number, std::string_view name) {
  std::string full;
  // A byte more than a read fills, for the end of a search.
  auto file = MakeRecord(number, name, kReadBlock + 1, &full);
  const OpenResult opened = platform_.OpenExisting(full, Access::kRead);
  if (opened.error != OsError::kNone)
    RaiseCondition(OpenCondition(opened.error, condition::kFileNotFound));
  file->handle = opened.handle;
  file->direction = Access::kRead;
  file->device = platform_.IsCharacterDevice(opened.handle);
  file->full_name = std::move(full);
  files_[static_cast<std::size_t>(number)] = std::move(file);
}

void TextFiles::CreateForWriting(int number, std::string_view name) {
  std::string full;
  auto file = MakeRecord(number, name, kWriteBlock, &full);
  for (const auto& other : files_) {
    if (other && other->full_name == full) RaiseCondition(condition::kFileAlreadyOpen);
  }
  OpenResult opened = platform_.OpenExisting(full, Access::kWrite);
  if (opened.error == OsError::kFileMissing) {
    opened = platform_.Create(full);
    if (opened.error == OsError::kFileMissing) RaiseCondition(condition::kFileNotFound);
  }
  if (opened.error != OsError::kNone)
    RaiseCondition(OpenCondition(opened.error, condition::kTooManyFiles));
  file->handle = opened.handle;
  file->direction = Access::kWrite;
  file->device = platform_.IsCharacterDevice(opened.handle);
  // An existing file keeps its contents until the first block or the close replaces them;
  // a file just made has none to lose.
  file->empty_pending = !file->device && !opened.made;
  file->full_name = std::move(full);
  files_[static_cast<std::size_t>(number)] = std::move(file);
}

bool TextFiles::Refill(OpenFile& file) {
  const IoResult read = platform_.Read(
      file.handle, std::as_writable_bytes(std::span<unsigned char>(file.buffer.get(), kReadBlock)));
  if (read.error != OsError::kNone) RaiseCondition(TransferCondition(read.error));
  if (read.count == 0) {
    file.more_data = false;
    return false;
  }
  file.count = read.count;
  // The search for CRs reads the block 64 bytes at a time: past a short read's data, up to
  // the end of those 64, it finds zeros rather than bytes of an earlier block.
  std::memset(file.buffer.get() + read.count, 0, (kReadBlock - read.count) % 64);
  file.position = 0;
  file.clean_end = 0;
  file.special_at_clean_end = false;
  return true;
}

// Whether the block holds no NUL and, for a disk file, no Ctrl-Z from `from` up to `end`.
// The block is searched for them once, a stretch at a time just ahead of the lines being
// read, so that the lines are still at hand when they are handed out: up to clean_end the
// block is known to hold none, and special_at_clean_end tells whether the byte there is one.
bool TextFiles::CleanStretch(OpenFile& file, std::size_t from, std::size_t end) {
  if (file.clean_end < from) {  // what was known lies behind: look again from here
    file.clean_end = from;
    file.special_at_clean_end = false;
  }
  while (end > file.clean_end) {
    if (file.special_at_clean_end) return false;
    const std::size_t stop = std::min(file.count, file.clean_end + kCleanStretch);
    const unsigned char* at = file.buffer.get() + file.clean_end;
    std::size_t clean = stop - file.clean_end;
    if (file.device) {
      if (const void* nul = std::memchr(at, kNul, clean)) {
        clean = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - at);
      }
    } else {
      // One pass for both: the search for a Ctrl-Z stops at a NUL too, and a NUL put in for
      // the time being at the stretch's end (the block has room for it) bounds it there.
      unsigned char& bound = file.buffer[stop];
      const unsigned char kept = bound;
      bound = kNul;
      const char* found = strchrnul(reinterpret_cast<const char*>(at), kCtrlZ);
      clean = static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(found) - at);
      bound = kept;
    }
    file.clean_end += clean;
    file.special_at_clean_end = file.clean_end < stop;
  }
  return true;
}

// The byte source: false when the end of the data is met. A Ctrl-Z of a disk file stays
// unread and ends the data for good.
bool TextFiles::TakeByte(OpenFile& file, unsigned char& byte) {
  if (!file.more_data) return false;
  if (file.position == file.count && !Refill(file)) return false;
  byte = file.buffer[file.position];
  if (byte == kCtrlZ && !file.device) {
    file.more_data = false;
    return false;
  }
  ++file.position;
  return true;
}

bool TextFiles::AtEnd(int number) {
  OpenFile& file = Find(number, condition::kBadFileNameOrNumber);
  if (file.direction != Access::kRead) RaiseCondition(condition::kBadFileMode);
  unsigned char byte = 0;
  if (!TakeByte(file, byte)) return true;
  --file.position;  // give the byte back
  return false;
}

// After a CR that ended a line: an LF right after it belongs to the line end.
void TextFiles::AfterLineEnd(OpenFile& file) {
  unsigned char next = 0;
  if (TakeByte(file, next) && next != kLf) --file.position;
}

std::string_view TextFiles::ReadLineView(int number) {
  // The usual line, handed out as it stands in the block: it lies whole before a CR that is
  // not the block's last byte, and holds none of the bytes that need judging.
  OpenFile& file = Find(number, condition::kBadFileNameOrNumber);
  if (file.direction == Access::kRead && file.more_data) {
    const unsigned char* start = file.buffer.get() + file.position;
    const unsigned char* cr = PlainLineEnd(file, start);
    if (cr != nullptr && cr + 1 != file.buffer.get() + file.count) {
      // Past the CR, and past an LF right after it.
      file.position = static_cast<std::size_t>(cr + (cr[1] == kLf ? 2 : 1) - file.buffer.get());
      return {reinterpret_cast<const char*>(start), static_cast<std::size_t>(cr - start)};
    }
  }
  return ReadLineByRules(number);
}

// Every line the view leaves: a CR at the block's end, a line across blocks, the
// end of the data, and the lines whose bytes need judging, which are gathered byte by byte.
std::string_view TextFiles::ReadLineByRules(int number) {
  OpenFile& file = Find(number, condition::kBadFileNameOrNumber);
  if (file.direction != Access::kRead) RaiseCondition(condition::kInputPastEndOfFile);
  if (file.more_data) {
    const unsigned char* start = file.buffer.get() + file.position;
    if (const unsigned char* cr = PlainLineEnd(file, start)) {
      // The CR closes the block: keep the line before the next block replaces it.
      file.line.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(cr - start));
      file.position += file.line.size() + 1;
      AfterLineEnd(file);
      return file.line;
    }
  }
  unsigned char first = 0;
  if (!TakeByte(file, first)) RaiseCondition(condition::kInputPastEndOfFile);
  if (first == kCr) {
    AfterLineEnd(file);
    return {};
  }
  return GatherLine(file, first);
}

// The general reading of one line, byte by byte.
std::string_view TextFiles::GatherLine(OpenFile& file, unsigned char first) {
  std::string& line = file.line;
  line.clear();
  unsigned char byte = first;
  unsigned char before = 0;
  bool any_before = false;
  while (true) {
    if (byte == kCr && !(any_before && before == kLf)) {
      AfterLineEnd(file);
      break;
    }
    if (byte != kNul) {
      if (line.size() + 1 >= kLineLimit) RaiseCondition(condition::kIllegalFunctionCall);
      line.push_back(static_cast<char>(byte));
    }
    before = byte;
    any_before = true;
    if (!TakeByte(file, byte)) break;
  }
  return line;
}

Text TextFiles::ReadLine(int number) { return Text(ReadLineView(number)); }

void TextFiles::Put(OpenFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    if (file.position == kWriteBlock) FlushBuffer(file);
    const std::size_t n = std::min(bytes.size(), kWriteBlock - file.position);
    std::memcpy(file.buffer.get() + file.position, bytes.data(), n);
    file.position += n;
    bytes.remove_prefix(n);
  }
}

void TextFiles::WriteText(int number, std::string_view text) { Write(number, text, {}); }

void TextFiles::WriteLine(int number, std::string_view text) { Write(number, text, "\r\n"); }

void TextFiles::Write(int number, std::string_view text, std::string_view line_end) {
  OpenFile& file = Find(number, condition::kBadFileNameOrNumber);
  if (file.direction != Access::kWrite) RaiseCondition(condition::kBadFileMode);
  Put(file, text);
  Put(file, line_end);
  // A device gets what it was handed at once.
  if (file.device) FlushBuffer(file);
}

void TextFiles::FlushBuffer(OpenFile& file) {
  // The waiting bytes are handed on once: after a failure they are not tried again, so the
  // file never gets a later block without the ones before it.
  const std::size_t waiting = file.position;
  file.position = 0;
  if (file.empty_pending) {
    file.empty_pending = false;
    // The file pointer is still at the start: a write of nothing cuts the old contents.
    const IoResult cut = platform_.Write(file.handle, {});
    if (cut.error == OsError::kNoSpace) GiveUpFull(file);
    if (cut.error != OsError::kNone) RaiseCondition(TransferCondition(cut.error));
  }
  if (waiting == 0) return;
  const IoResult written = platform_.Write(
      file.handle, std::as_bytes(std::span<const unsigned char>(file.buffer.get(), waiting)));
  if (written.error == OsError::kNoSpace ||
      (written.error == OsError::kNone && written.count < waiting)) {
    GiveUpFull(file);
  }
  if (written.error != OsError::kNone) RaiseCondition(TransferCondition(written.error));
}

// The disk took less than it was handed: keep what it took and give the file up.
void TextFiles::GiveUpFull(OpenFile& file) {
  const int number = file.number;
  (void)platform_.Close(file.handle);
  Release(number);
  RaiseCondition(condition::kDiskFull);
}

void TextFiles::Release(int number) { files_[static_cast<std::size_t>(number)].reset(); }

void TextFiles::CloseFile(int number) {
  if (number < 1 || number > 255 || !files_[static_cast<std::size_t>(number)]) return;
  OpenFile& file = *files_[static_cast<std::size_t>(number)];
  if (file.direction == Access::kWrite && !file.device) {
    try {
      FlushBuffer(file);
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
  const bool writing = file.direction == Access::kWrite;
  Release(number);
  const OsError closed = platform_.Close(handle);
  if (closed != OsError::kNone && writing) RaiseCondition(TransferCondition(closed));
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
