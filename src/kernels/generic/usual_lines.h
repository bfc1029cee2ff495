// The pass over a block's usual lines, written once for every kernel's Window: a type of 64
// bytes of the block with
//   static Window Load(const unsigned char* bytes);   64 bytes
//   std::uint64_t Equal(unsigned char byte) const;    bit k: byte k is `byte`
// and, where the unit can load fewer bytes than a window without reading past them,
//   static Window LoadTail(const unsigned char* bytes, std::size_t count);   zeros past
// (else the block's last bytes are loaded from a copy).
// Included inside the kernel's own namespace (hence no include guard), after <bit>,
// <cstddef>, <cstdint>, <cstring> and "kernels/listing_line.h", so that each instruction set
// compiles its own copy and none of it is shared between them.

inline constexpr unsigned char kNul = 0x00;
inline constexpr unsigned char kLf = 0x0A;
inline constexpr unsigned char kCr = 0x0D;
inline constexpr unsigned char kCtrlZ = 0x1A;

// What one window of the block holds for the line reading: its CRs, its LFs, and the bytes
// that need judging. Bits past the block's data are clear.
struct WindowMarks {
  std::uint64_t crs;
  std::uint64_t lfs;
  std::uint64_t specials;
};

// The block's last `count` bytes, fewer than a window, as a window, zeros past them.
template <typename Window>
[[gnu::always_inline]] inline Window LoadTail(const unsigned char* bytes, std::size_t count) {
  if constexpr (requires { Window::LoadTail(bytes, count); }) {
    return Window::LoadTail(bytes, count);
  } else {
    unsigned char last[64] = {};
    std::memcpy(last, bytes, count);
    return Window::Load(last);
  }
}

// Marks window `w` of the block. `ctrl_z` is the second byte that needs judging: a disk
// file's Ctrl-Z, or NUL again for a device, whose Ctrl-Z is a byte like any other. The last
// window, perhaps short, is read no further than the data.
template <typename Window>
[[gnu::always_inline]] inline WindowMarks MarkWindow(const unsigned char* bytes, std::size_t count,
                                                     std::size_t w, unsigned char ctrl_z) {
  const std::size_t base = 64 * w;
  if (base + 64 <= count) [[likely]] {
    const Window window = Window::Load(bytes + base);
    return {window.Equal(kCr), window.Equal(kLf), window.Equal(kNul) | window.Equal(ctrl_z)};
  }
  const Window window = LoadTail<Window>(bytes + base, count - base);
  const std::uint64_t data = (std::uint64_t{1} << (count - base)) - 1;
  return {window.Equal(kCr), window.Equal(kLf), (window.Equal(kNul) | window.Equal(ctrl_z)) & data};
}

// The pass's own copy of what it moves in the block, kept in registers and handed back
// however the pass ends, by a condition that its work raises as well.
struct PassState {
  explicit PassState(LineBlock& block)
      : block_(block),
        start(block.start),
        lines(block.lines),
        tallied(block.tallied),
        lfs(block.lfs),
        cr_lf_pairs(block.cr_lf_pairs),
        cr_before(block.cr_before) {}
  PassState(const PassState&) = delete;
  PassState& operator=(const PassState&) = delete;
  ~PassState() {
    block_.start = start;
    block_.lines = lines;
    block_.tallied = tallied;
    block_.lfs = lfs;
    block_.cr_lf_pairs = cr_lf_pairs;
    block_.cr_before = cr_before;
  }

  // The window's LFs, those right after a CR apart, for the notice of LF line ends.
  [[gnu::always_inline]] void Tally(const WindowMarks& marks) {
    lfs += static_cast<std::uint64_t>(std::popcount(marks.lfs));
    cr_lf_pairs +=
        static_cast<std::uint64_t>(std::popcount(marks.lfs & (marks.crs << 1 | cr_before)));
    cr_before = marks.crs >> 63;
    ++tallied;
  }

  LineBlock& block_;
  std::size_t start;
  std::uint64_t lines;
  std::size_t tallied;
  std::uint64_t lfs;
  std::uint64_t cr_lf_pairs;
  std::uint64_t cr_before;
};

// The usual lines from the block's start on, each to `work(line, length, number)`, number
// being the line's among the block's lines (LineBlock::lines), one after another
// without a call, until `work` returns false or a line is not usual; the block read once, its
// LFs tallied on the way.
template <typename Window, typename Work>
[[gnu::always_inline]] inline void VisitUsualLines(LineBlock& block, Work& work) {
  const unsigned char* const bytes = block.bytes;
  const std::size_t count = block.count;
  const std::size_t text_limit = block.text_limit;
  const unsigned char ctrl_z = block.ctrl_z_ends ? kCtrlZ : kNul;
  const std::size_t windows = block.windows();
  PassState at(block);
  // The bytes before the line were gathered already: their LFs are all they give.
  while (at.tallied < at.start / 64) at.Tally(MarkWindow<Window>(bytes, count, at.tallied, ctrl_z));
  // The bytes of the first window that lie ahead of the line.
  std::uint64_t ahead = ~std::uint64_t{0} << (at.start % 64);
  for (std::size_t w = at.start / 64; w < windows; ++w) {
    const WindowMarks marks = MarkWindow<Window>(bytes, count, w, ctrl_z);
    if (w == at.tallied) at.Tally(marks);
    if ((marks.specials & ahead) != 0) return;
    std::uint64_t crs = marks.crs & ahead;
    ahead = ~std::uint64_t{0};
    while (crs != 0) {
      const std::size_t cr = 64 * w + static_cast<std::size_t>(std::countr_zero(crs));
      crs &= crs - 1;
      // The line rule: a CR ends the line unless an LF of the same line comes just before it
      // (a CR that starts a line always ends it), and an LF right after the line's CR belongs
      // to its line end.
      if (cr != at.start && bytes[cr - 1] == kLf) return;
      // What follows the block's last byte is still to be read.
      if (cr + 1 >= count) break;
      if (cr - at.start >= text_limit) return;
      const std::size_t line = at.start;
      at.start = cr + (bytes[cr + 1] == kLf ? 2 : 1);
      ++at.lines;
      if (!work(bytes + line, cr - line, at.lines)) return;
    }
  }
}

// Hands the lines back as spans, while there is room for them.
struct SpanWork {
  const unsigned char* bytes;
  LineSpans& spans;

  [[gnu::always_inline]] bool operator()(const unsigned char* line, std::size_t length,
                                         std::uint64_t /*number*/) {
    spans.spans[spans.count++] = {static_cast<std::uint32_t>(line - bytes),
                                  static_cast<std::uint32_t>(length)};
    return spans.count < spans.capacity;
  }
};

template <typename Window>
void FindLines(LineBlock& block, LineSpans& spans) {
  if (spans.count >= spans.capacity) return;
  SpanWork work{block.bytes, spans};
  VisitUsualLines<Window>(block, work);
}

// Counts each line as it comes.
struct EntryWork {
  EntryTally tally;

  [[gnu::always_inline]] bool operator()(const unsigned char* line, std::size_t length,
                                         std::uint64_t number) {
    CountEntry(tally, line, length, number);
    return true;
  }
  void Finish() {}
};

// The lines counted by `Work`, whose tally is a copy that stays in registers through the pass;
// Finish counts what it holds back.
template <typename Window, typename Work>
void CountEntries(LineBlock& block, EntryTally& tally) {
  Work work;
  work.tally = tally;
  VisitUsualLines<Window>(block, work);
  work.Finish();
  tally = work.tally;
}
