#include "conventions/line_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <span>

#include "conventions/cr_bits.h"
#include "conventions/file_conditions.h"
#include "conventions/run_time_condition.h"
#include "conventions/text.h"

namespace zul {
namespace {

constexpr unsigned char kNul = 0x00;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kCtrlZ = 0x1A;

// How far ahead of the lines the block is searched for NUL and Ctrl-Z at a time: far enough
// to search in long runs, near enough that the lines are still at hand when handed out.
constexpr std::size_t kCleanStretch = 2048;

// The CR search reads the block 64 bytes at a time.
constexpr std::size_t kWindow = 64;
static_assert(LineReader::kBlockSize % kWindow == 0);

}  // namespace

LineReader::LineReader() {
  try {
    // A byte more than a read fills, to bound the search for NUL and Ctrl-Z.
    block_.reset(new unsigned char[kBlockSize + 1]);
    batch_.reset(new UsualLine[kBatchSize]);
  } catch (const std::bad_alloc&) {
    RaiseCondition(Condition::kOutOfMemory);
  }
}

void LineReader::Attach(Platform& platform, Handle handle, bool device) {
  platform_ = &platform;
  handle_ = handle;
  device_ = device;
}

bool LineReader::Refill() {
  const IoResult read = platform_->Read(
      handle_, std::as_writable_bytes(std::span<unsigned char>(block_.get(), kBlockSize)));
  if (read.error != OsError::kNone) RaiseCondition(FailedTransferCondition(read.error));
  if (read.count == 0) {
    more_data_ = false;
    return false;
  }
  count_ = read.count;
  // Past a short read's data, up to the end of its last window, the CR search finds zeros
  // rather than bytes of an earlier block.
  std::memset(block_.get() + read.count, 0, (kBlockSize - read.count) % kWindow);
  position_ = 0;
  clean_end_ = 0;
  special_at_clean_end_ = false;
  return true;
}

// Whether the block holds no NUL and, for a disk file, no Ctrl-Z from `from` up to `end`.
// The block is searched for them once, a stretch at a time just ahead of the lines being
// read: up to clean_end_ it is known to hold none, and special_at_clean_end_ tells whether
// the byte there is one.
bool LineReader::CleanStretch(std::size_t from, std::size_t end) {
  if (clean_end_ < from) {  // what was known lies behind: look again from here
    clean_end_ = from;
    special_at_clean_end_ = false;
  }
  while (end > clean_end_) {
    if (special_at_clean_end_) return false;
    const std::size_t stop = std::min(count_, clean_end_ + kCleanStretch);
    const unsigned char* at = block_.get() + clean_end_;
    std::size_t clean = stop - clean_end_;
    if (device_) {
      if (const void* nul = std::memchr(at, kNul, clean)) {
        clean = static_cast<std::size_t>(static_cast<const unsigned char*>(nul) - at);
      }
    } else {
      // One pass for both: a search for the Ctrl-Z stops at a NUL as well, and a NUL put in
      // for the time being at the stretch's end (the block has room for it) bounds it there.
      unsigned char& bound = block_[stop];
      const unsigned char kept = bound;
      bound = kNul;
      clean = std::strcspn(reinterpret_cast<const char*>(at), "\x1A");
      bound = kept;
    }
    clean_end_ += clean;
    special_at_clean_end_ = clean_end_ < stop;
  }
  return true;
}

// A usual line holds none of the bytes that need judging (an LF just before its CR, a NUL,
// or a Ctrl-Z) and is shorter than the longest text.
bool LineReader::IsUsualLine(const unsigned char* start, const unsigned char* cr) {
  if (cr != start && cr[-1] == kLf) return false;
  if (static_cast<std::size_t>(cr - start) >= kMaxTextLength) return false;
  const auto stop = static_cast<std::size_t>(cr - block_.get());
  return stop <= clean_end_ || CleanStretch(static_cast<std::size_t>(start - block_.get()), stop);
}

std::size_t LineReader::FindUsualLines(std::size_t most) {
  if (!more_data_ || position_ >= count_) return 0;
  const unsigned char* const block = block_.get();
  const unsigned char* const end = block + count_;
  const unsigned char* start = block + position_;
  // `crs` holds the CRs of the window that lie ahead of the line. A CR that is the block's
  // last byte ends no usual line: what follows it is still to be read.
  const unsigned char* window = block + (position_ & ~(kWindow - 1));
  std::uint64_t crs = CrBits(window) & (~std::uint64_t{0} << (position_ & (kWindow - 1)));
  std::size_t found = 0;
  while (found < most) {
    while (crs == 0) {
      window += kWindow;
      if (window >= end) return found;
      crs = CrBits(window);
    }
    const unsigned char* cr = window + std::countr_zero(crs);
    crs &= crs - 1;
    if (cr + 1 >= end || !IsUsualLine(start, cr)) return found;
    const unsigned char* next = cr + (cr[1] == kLf ? 2 : 1);
    batch_[found++] = {static_cast<std::uint32_t>(start - block),
                       static_cast<std::uint32_t>(cr - start),
                       static_cast<std::uint32_t>(next - block)};
    start = next;
  }
  return found;
}

// The byte source: false when the end of the data is met. A Ctrl-Z of a disk file stays
// unread and ends the data for good.
bool LineReader::TakeByte(unsigned char& byte) {
  if (!more_data_) return false;
  if (position_ == count_ && !Refill()) return false;
  byte = block_[position_];
  if (byte == kCtrlZ && !device_) {
    more_data_ = false;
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
  if (FindUsualLines(1) == 1) {
    const UsualLine& line = batch_[0];
    position_ = line.next;
    return {reinterpret_cast<const char*>(block_.get()) + line.start, line.length};
  }
  return GatherLine();
}

std::string_view LineReader::GatherLine() {
  unsigned char byte = 0;
  if (!TakeByte(byte)) RaiseCondition(Condition::kInputPastEndOfFile);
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
      if (gathered_.size() + 1 >= kMaxTextLength) RaiseCondition(Condition::kIllegalFunctionCall);
      gathered_.push_back(static_cast<char>(byte));
    }
    before = byte;
    any_before = true;
    if (!TakeByte(byte)) break;
  }
  return gathered_;
}

}  // namespace zul
