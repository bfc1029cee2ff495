#include "conventions/line_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <span>

#include "conventions/cr_bits.h"
#include "conventions/file_conditions.h"
#include "conventions/run_time_condition.h"

namespace zul {
namespace {

// The CR search reads the block 64 bytes at a time.
constexpr std::size_t kWindow = 64;
static_assert(LineReader::kBlockSize % kWindow == 0);

MarkingPath& ChosenMarkingPath() {
  static MarkingPath chosen = LineReader::MarkingPaths().front();
  return chosen;
}

[[noreturn]] void RaiseTransferFailure(Platform& platform, OsError error, bool device) {
  RaiseFileCondition(FailedTransferCondition(error, device), platform.LastErrorText());
}

}  // namespace

std::vector<MarkingPath> LineReader::MarkingPaths() {
  std::vector<MarkingPath> paths;
  for (const MarkingPath path :
       {MarkingPath::kAvx512, MarkingPath::kAvx2, MarkingPath::kSse2, MarkingPath::kPortable}) {
    if (MachineHas(path)) paths.push_back(path);
  }
  return paths;
}

MarkingPath LineReader::MarkingPathInUse() { return ChosenMarkingPath(); }

void LineReader::UseMarkingPath(MarkingPath path) {
  ChosenMarkingPath() = MachineHas(path) ? path : MarkingPath::kPortable;
}

LineReader::LineReader() {
  try {
    block_.reset(new unsigned char[kBlockSize]);
    cr_words_.reset(new std::uint64_t[kBlockSize / kWindow]);
    special_words_.reset(new std::uint64_t[kBlockSize / kWindow]);
  } catch (const std::bad_alloc&) {
    RaiseCondition(Condition::kOutOfMemory);
  }
}

void LineReader::Attach(Platform& platform, Handle handle, bool device) {
  platform_ = &platform;
  handle_ = handle;
  device_ = device;
  // A reader may have read another file before: only its memory is kept.
  more_data_ = true;
  end_read_ = false;
  source_ = Source::kUnknown;
  data_ = nullptr;
  count_ = 0;
  position_ = 0;
  next_special_ = 0;
  marked_ = false;
  block_counted_ = false;
  gathered_.clear();
  lines_ = 0;
  line_ends_ = {};
  block_line_ends_ = {};
  counted_ = 0;
  byte_before_block_ = 0;
  mark_bytes_ = device_ ? kMarkLength + 1 : 0;  // a device's bytes are no file's start
}

void LineReader::MatchMark() {
  // A read may hand out the first bytes a few at a time: every byte matched so far is the
  // data's, so the next one is compared with the mark's next.
  for (std::size_t k = 0; k < count_ && mark_bytes_ < kMarkLength; ++k) {
    if (data_[k] != kMark[mark_bytes_]) {
      mark_bytes_ = kMarkLength + 1;
      return;
    }
    ++mark_bytes_;
  }
}

void LineReader::CountLineEnds(std::size_t end) {
  if (counted_ == 0 && end == count_ && block_counted_) {
    // The whole block, as its marking or its pass counted it.
    line_ends_.lone_lfs += block_line_ends_.lone_lfs;
    line_ends_.cr_lf_pairs += block_line_ends_.cr_lf_pairs;
    counted_ = end;
    return;
  }
  // Part of it, where the data ends at a Ctrl-Z or a file is closed before its end.
  const unsigned char* const block = data_;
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
  CountLineEnds(position_);
  LineEndCount count = line_ends_;
  count.lines = lines_;
  return count;
}

bool LineReader::Refill() {
  // The block about to be replaced has been read whole: its LFs are counted first, and its
  // last byte is kept for an LF that starts the next one.
  CountLineEnds(count_);
  const unsigned char last = count_ > 0 ? data_[count_ - 1] : byte_before_block_;
  const std::size_t count = end_read_ ? 0 : NextBlock();
  if (count == 0) {
    // Views that reach the end have checked their bytes on the way.
    more_data_ = false;
    return false;
  }
  count_ = count;
  if (mark_bytes_ < kMarkLength) MatchMark();
  counted_ = 0;
  byte_before_block_ = last;
  position_ = 0;
  marked_ = false;
  block_counted_ = false;
  unmarked_pass_ = ChosenMarkingPath() == MarkingPath::kAvx512;
  return true;
}

std::size_t LineReader::NextBlock() {
  if (source_ != Source::kRead) {
    const ViewResult view = platform_->View(handle_, kBlockSize);
    if (view.error != OsError::kNone) RaiseTransferFailure(*platform_, view.error, device_);
    if (view.viewed) {
      source_ = Source::kView;
      data_ = reinterpret_cast<const unsigned char*>(view.bytes.data());
      return view.bytes.size();
    }
    source_ = Source::kRead;
  }
  const IoResult read = platform_->Read(
      handle_, std::as_writable_bytes(std::span<unsigned char>(block_.get(), kBlockSize)));
  if (read.error != OsError::kNone) RaiseTransferFailure(*platform_, read.error, device_);
  end_read_ = read.end;
  data_ = block_.get();
  return read.count;
}

void LineReader::EndAtCtrlZ() {
  more_data_ = false;
  // Bytes seen where the file keeps them are the file's only if it still held them when
  // the data ended: a file that shrank under them is a failure, not a shorter file.
  if (source_ == Source::kView) {
    const ViewResult held = platform_->View(handle_, 0);
    if (held.error != OsError::kNone) RaiseTransferFailure(*platform_, held.error, device_);
  }
}

void LineReader::MarkBlock() {
  const BlockMarks marks =
      MarkBlockBits(ChosenMarkingPath(), data_, count_, !device_, byte_before_block_ == kCr,
                    {cr_words_.get(), special_words_.get()});
  block_line_ends_.cr_lf_pairs = marks.cr_lf_pairs;
  block_line_ends_.lone_lfs = marks.lfs - marks.cr_lf_pairs;
  block_counted_ = true;
  marked_ = true;
  next_special_ = marks.any_special ? NextSpecial(0) : count_;
}

std::size_t LineReader::NextSpecial(std::size_t from) const {
  const std::size_t words = (count_ + kWindow - 1) / kWindow;
  std::size_t word = from / kWindow;
  if (word >= words) return count_;
  std::uint64_t bits = special_words_[word] & (~std::uint64_t{0} << (from % kWindow));
  while (bits == 0) {
    if (++word >= words) return count_;
    bits = special_words_[word];
  }
  return word * kWindow + static_cast<std::size_t>(std::countr_zero(bits));
}

// The byte source: false when the end of the data is met. A Ctrl-Z of a disk file stays
// unread and ends the data for good.
bool LineReader::TakeByte(unsigned char& byte) {
  if (!more_data_) return false;
  if (position_ == count_ && !Refill()) return false;
  byte = data_[position_];
  if (byte == kCtrlZ && !device_) {
    CountLineEnds(position_);  // nothing past the Ctrl-Z is read
    EndAtCtrlZ();
    return false;
  }
  ++position_;
  return true;
}

bool LineReader::AtEnd() {
  unsigned char byte = 0;
  if (!TakeByte(byte)) return true;
  --position_;  // give the byte back
  return false;
}

// After a CR that ended a line: an LF right after it belongs to the line end.
void LineReader::AfterLineEnd() {
  unsigned char next = 0;
  if (TakeByte(next) && next != kLf) --position_;
}

std::string_view LineReader::ReadLine() {
  std::string_view usual;
  bool found = false;
  auto take = [&](std::string_view line) {
    usual = line;
    found = true;
  };
  VisitUsualLines(take, true);
  return found ? usual : GatherLine();
}

std::string_view LineReader::GatherLine() {
  unsigned char byte = 0;
  if (!TakeByte(byte)) RaiseFileCondition(Condition::kInputPastEndOfFile, std::string());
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
        RaiseFileCondition(Condition::kIllegalFunctionCall, "a line of 32,767 bytes or more");
      }
      gathered_.push_back(static_cast<char>(byte));
    }
    before = byte;
    any_before = true;
    if (!TakeByte(byte)) break;
  }
  ++lines_;
  return gathered_;
}

}  // namespace zul
