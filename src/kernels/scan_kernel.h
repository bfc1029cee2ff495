#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zul::kernels {

// One block of a file read as lines, as a kernel's pass over its usual lines sees it. The
// usual line lies whole in the block before a CR that is not the block's last byte, holds none
// of the bytes that need judging (an LF just before its CR, a NUL, a disk file's Ctrl-Z) and is
// shorter than the text limit; the reader gathers every other line byte by byte.
struct LineBlock {
  const unsigned char* bytes = nullptr;
  std::size_t count = 0;
  std::size_t start = 0;       // where the next line starts: a pass moves it past each line
  std::uint64_t lines = 0;     // the lines handed out, by a pass or by the reader
  bool ctrl_z_ends = true;     // a disk file's Ctrl-Z ends its data; a device's is a byte
  std::size_t text_limit = 0;  // a usual line is shorter than this

  // The LFs of the block's first `tallied` windows of 64 bytes, those right after a CR apart
  // (the CR just before the block included), and whether that part ends with a CR.
  std::size_t tallied = 0;
  std::uint64_t lfs = 0;
  std::uint64_t cr_lf_pairs = 0;
  std::uint64_t cr_before = 0;

  [[nodiscard]] std::size_t windows() const { return (count + 63) / 64; }
};

// A usual line as it lies in the block.
struct LineSpan {
  std::uint32_t start;
  std::uint32_t length;
};

// Room for the spans one pass hands back.
struct LineSpans {
  LineSpan* spans;
  std::size_t capacity;
  std::size_t count = 0;
};

// The first file entry of a listing whose size runs past its columns (SizeRunsPast), for the
// notice that tells of it: its line's number among the lines read (LineBlock::lines; 0 while
// there is none), its columns 15 to 21, which are what is counted, and the size as written,
// from its first digit to its last (at most kShownLength bytes of it).
struct WideSize {
  static constexpr std::size_t kShownLength = 24;
  std::uint64_t line = 0;
  char field[7] = {};
  std::uint8_t field_length = 0;
  char shown[kShownLength] = {};
  std::uint8_t shown_length = 0;
  bool shown_cut = false;  // the size as written is longer than what is kept of it
};

// What the scan of a listing keeps while its lines are read: the file entries counted, and
// the sizes read as plain integers that the running total has not taken yet. While the pending
// sum stays within `room`, adding it at once gives the total that adding each size gives.
// Every other entry goes to `other` in its place among the lines: it takes the pending sum
// first, then the entry's size, and sets the room anew (below 0: every entry comes to it).
// The entries whose size runs past its columns are counted in `wide_sizes`, the first kept
// where `first_wide` points: tallies of consecutive parts of a listing add their counts, and
// the first is the earliest part's that has one. (A pointer, so that the tally stays a few
// words that a pass keeps in registers.)
struct EntryTally {
  std::uint64_t files = 0;
  std::int64_t plain_bytes = 0;
  std::int64_t room = -1;
  void (*other)(EntryTally& tally, std::string_view line) = nullptr;
  void* context = nullptr;  // what `other` adds to
  std::uint64_t wide_sizes = 0;
  WideSize* first_wide = nullptr;
};

// One way of reading blocks, built for one instruction set. Every kernel gives the same lines
// and the same counts.
struct ScanKernel {
  std::string_view name;
  // Whether the processor running the program has what the kernel needs.
  bool (*runs_on_processor)();
  // The usual lines from the block's start on, handed back as spans until they fill the room;
  // stops before the first other line.
  void (*find_lines)(LineBlock& block, LineSpans& spans);
  // The usual lines from the block's start on, counted as the listing's lines: stops before
  // the first other line, its entries and sizes all in `tally`.
  void (*count_entries)(LineBlock& block, EntryTally& tally);
};

// The kernels this processor runs, widest first: the portable one is always among them.
[[nodiscard]] std::span<const ScanKernel* const> ProcessorScanKernels();

// The kernel every reader takes: the widest this processor runs, unless one is chosen.
[[nodiscard]] const ScanKernel& ChosenScanKernel();
// Chooses the kernel by name, for tests that hold each to the others: false, and the choice
// left as it was, when this processor does not run it.
bool UseScanKernel(std::string_view name);

}  // namespace zul::kernels
