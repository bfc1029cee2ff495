#include "conventions/line_reader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "conventions/file_conditions.h"
#include "conventions/run_time_condition.h"
#include "kernels/listing_line.h"

namespace zul {
namespace {

[[noreturn]] void RaiseTransferFailure(OsError error, bool device, SystemCode code) {
  RaiseFileCondition(FailedTransferCondition(error, device), code);
}

}  // namespace

LineReader::LineReader() {
  try {
    buffer_.reset(new unsigned char[kBlockSize]);
  } catch (const std::bad_alloc&) {
    RaiseCondition(Condition::kOutOfMemory);
  }
}

void LineReader::Attach(FileSystem& platform, Handle handle, bool device, std::int64_t size) {
  platform_ = &platform;
  handle_ = handle;
  device_ = device;
  size_ = size;
  taken_ = 0;
  limit_ = -1;
  ended_at_limit_ = false;
  // A reader may have read another file before: only its memory is kept.
  more_data_ = true;
  end_read_ = false;
  source_ = Source::kUnknown;
  block_ = {};
  block_.ctrl_z_ends = !device;
  block_.text_limit = kMaxTextLength;
  gathered_.clear();
  line_ends_ = {};
  counted_ = 0;
  byte_before_block_ = 0;
  mark_bytes_ = device_ ? kMarkLength + 1 : 0;  // a device's bytes are no file's start
}

void LineReader::AttachLater(FileSystem& platform, Handle handle, unsigned char byte_before) {
  Attach(platform, handle, false);
  mark_bytes_ = kMarkLength + 1;  // a later part holds no file's start
  byte_before_block_ = byte_before;
}

void LineReader::EndAt(std::int64_t at) {
  limit_ = at;
  ended_at_limit_ = false;
}

void LineReader::LiftEnd() {
  if (ended_at_limit_) more_data_ = true;
  limit_ = -1;
  ended_at_limit_ = false;
}

void LineReader::JoinLater(LineReader& later) {
  const LineEndCount counted = later.line_ends();
  line_ends_.lone_lfs += counted.lone_lfs;
  line_ends_.cr_lf_pairs += counted.cr_lf_pairs;
  block_.lines += counted.lines;
  ended_at_limit_ = false;
}

void LineReader::MatchMark() {
  // A read may hand out the first bytes a few at a time: every byte matched so far is the
  // data's, so the next one is compared with the mark's next.
  for (std::size_t k = 0; k < block_.count && mark_bytes_ < kMarkLength; ++k) {
    if (block_.bytes[k] != kMark[mark_bytes_]) {
      mark_bytes_ = kMarkLength + 1;
      return;
    }
    ++mark_bytes_;
  }
}

void LineReader::CountLineEndsFrom(std::size_t end) {
  if (counted_ == 0 && end == block_.count && block_.tallied == block_.windows()) {
    // The whole block, as its kernel's passes tallied it.
    line_ends_.lone_lfs += block_.lfs - block_.cr_lf_pairs;
    line_ends_.cr_lf_pairs += block_.cr_lf_pairs;
    counted_ = end;
    return;
  }
  // Part of it, where the data ends at a Ctrl-Z or a file is closed before its end.
  const unsigned char* const block = block_.bytes;
  for (std::size_t k = counted_; k < end;) {
    const void* found = std::memchr(block + k, kLf, end - k);
    if (found == nullptr) break;
    const auto at = static_cast<std::size_t>(static_cast<const unsigned char*>(found) - block);
    const unsigned char before = at == 0 ? byte_before_block_ : block[at - 1];
    if (before == kCr) {
      ++line_ends_.cr_lf_pairs;
    } else {
      ++line_ends_.lone_lfs;
    }
    k = at + 1;
  }
  counted_ = std::max(counted_, end);
}

LineEndCount LineReader::line_ends() {
  CountLineEnds(block_.start);
  LineEndCount count = line_ends_;
  count.lines = block_.lines;
  return count;
}

bool LineReader::Refill() {
  // The block about to be replaced has been read whole: its LFs are counted first, and its
  // last byte is kept for an LF that starts the next one.
  CountLineEnds(block_.count);
  const unsigned char last = block_.count > 0 ? block_.bytes[block_.count - 1] : byte_before_block_;
  const std::size_t count = end_read_ ? 0 : NextBlock();
  if (count == 0) {
    // Views that reach the end have checked their bytes on the way.
    more_data_ = false;
    if (ended_at_limit_) {
      // The block is used up and counted, and its bytes may go with the next call for the
      // file: only its last byte is kept, for the data that may follow the part's end.
      const std::uint64_t lines = block_.lines;
      const bool ctrl_z_ends = block_.ctrl_z_ends;
      const std::size_t text_limit = block_.text_limit;
      block_ = {};
      block_.lines = lines;
      block_.ctrl_z_ends = ctrl_z_ends;
      block_.text_limit = text_limit;
      counted_ = 0;
      byte_before_block_ = last;
    }
    return false;
  }
  block_.count = count;
  if (mark_bytes_ < kMarkLength) MatchMark();
  counted_ = 0;
  byte_before_block_ = last;
  block_.start = 0;
  block_.tallied = 0;
  block_.lfs = 0;
  block_.cr_lf_pairs = 0;
  block_.cr_before = last == kCr ? 1 : 0;
  return true;
}

std::size_t LineReader::NextBlock() {
  std::size_t most = kBlockSize;
  if (limit_ >= 0) {
    if (taken_ >= limit_) {
      // This part's data ends here, its bytes checked as at the end of the file.
      ended_at_limit_ = true;
      if (source_ == Source::kView) {
        const ViewResult held = platform_->View(handle_, 0);
        if (held.error != OsError::kNone) RaiseTransferFailure(held.error, device_, held.code);
      }
      return 0;
    }
    most = static_cast<std::size_t>(std::min<std::int64_t>(limit_ - taken_, kBlockSize));
  }
  if (source_ != Source::kRead) {
    const ViewResult view = platform_->View(handle_, most);
    if (view.error != OsError::kNone) RaiseTransferFailure(view.error, device_, view.code);
    if (view.viewed) {
      source_ = Source::kView;
      block_.bytes = reinterpret_cast<const unsigned char*>(view.bytes.data());
      taken_ += static_cast<std::int64_t>(view.bytes.size());
      return view.bytes.size();
    }
    source_ = Source::kRead;
  }
  const IoResult read = platform_->Read(
      handle_, std::as_writable_bytes(std::span<unsigned char>(buffer_.get(), most)));
  if (read.error != OsError::kNone) RaiseTransferFailure(read.error, device_, read.code);
  end_read_ = read.end;
  block_.bytes = buffer_.get();
  taken_ += static_cast<std::int64_t>(read.count);
  return read.count;
}

void LineReader::EndAtCtrlZ() {
  more_data_ = false;
  // Bytes seen where the file keeps them are the file's only if it still held them when
  // the data ended: a file that shrank under them is a failure, not a shorter file.
  if (source_ == Source::kView) {
    const ViewResult held = platform_->View(handle_, 0);
    if (held.error != OsError::kNone) RaiseTransferFailure(held.error, device_, held.code);
  }
}

// The byte source: false when the end of the data is met. A Ctrl-Z of a disk file stays
// unread and ends the data for good.
bool LineReader::TakeByte(unsigned char& byte) {
  if (!more_data_) return false;
  if (block_.start == block_.count && !Refill()) return false;
  byte = block_.bytes[block_.start];
  if (byte == kCtrlZ && !device_) {
    CountLineEnds(block_.start);  // nothing past the Ctrl-Z is read
    EndAtCtrlZ();
    return false;
  }
  ++block_.start;
  return true;
}

bool LineReader::AtEndOfBlock() {
  unsigned char byte = 0;
  if (!TakeByte(byte)) return true;
  --block_.start;  // give the byte back
  return false;
}

// After a CR that ended a line: an LF right after it belongs to the line end.
void LineReader::AfterLineEnd() {
  unsigned char next = 0;
  if (TakeByte(next) && next != kLf) --block_.start;
}

std::size_t LineReader::FindUsualLines(kernels::LineSpans& spans) {
  if (!more_data_ || block_.start >= block_.count) return block_.start;
  const std::size_t start = block_.start;
  const std::uint64_t lines = block_.lines;
  kernels::ChosenScanKernel().find_lines(block_, spans);
  const std::size_t end = block_.start;
  block_.start = start;
  block_.lines = lines;
  return end;
}

void LineReader::CountEntries(kernels::EntryTally& tally) {
  const kernels::ScanKernel& kernel = kernels::ChosenScanKernel();
  while (!AtEnd()) {
    kernel.count_entries(block_, tally);
    if (AtEnd()) return;
    const std::string_view line = GatherLine();
    kernels::CountEntry(tally, reinterpret_cast<const unsigned char*>(line.data()), line.size(),
                        block_.lines);
  }
}

std::string_view LineReader::ReadAnyLine() {
  kernels::LineSpan found[1];
  kernels::LineSpans spans{found, 1};
  const std::size_t end = FindUsualLines(spans);
  if (spans.count == 0) return GatherLine();
  block_.start = end;
  ++block_.lines;
  return {reinterpret_cast<const char*>(block_.bytes) + found[0].start, found[0].length};
}

std::string_view LineReader::GatherLine() {
  unsigned char byte = 0;
  if (!TakeByte(byte)) RaiseFileCondition(Condition::kInputPastEndOfFile, 0);
  gathered_.clear();
  unsigned char before = 0;
  bool any_before = false;
  while (true) {
    if (byte == kCr && !(any_before && before == kLf)) {
      AfterLineEnd();
      break;
    }
    if (byte != kNul) {
      // A text has at most kMaxTextLength bytes, and the line one byte less.
      if (gathered_.size() + 1 >= kMaxTextLength) {
        RaiseFileRefusal(Condition::kIllegalFunctionCall, "a line of 32,767 bytes or more");
      }
      gathered_.push_back(static_cast<char>(byte));
    }
    before = byte;
    any_before = true;
    if (!TakeByte(byte)) break;
  }
  ++block_.lines;
  return gathered_;
}

}  // namespace zul
