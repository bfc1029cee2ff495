// The pass over a block's usual lines, written once for every kernel's Window: a type of 64
// bytes of the block with
//   static Window Load(const unsigned char* bytes);   64 bytes
//   std::uint64_t Equal(unsigned char byte) const;    bit k: byte k is `byte`
// and, where it can tell more at once or read fewer bytes than a window without reading
// past them,
//   std::uint64_t EqualEither(unsigned char a, unsigned char b) const;  bit k: byte k is either
//   static Window LoadTail(const unsigned char* bytes, std::size_t count);   zeros past
// (else the block's last window is read as its last 64 bytes).
// Included inside the kernel's own namespace (hence no include guard), after <bit>,
// <cstddef>, <cstdint>, <cstring> and "kernels/listing_line.h", so that each instruction set
// compiles its own copy and none of it is shared between them.

inline constexpr unsigned char kNul = 0x00;
inline constexpr unsigned char kLf = 0x0A;
inline constexpr unsigned char kCr = 0x0D;
inline constexpr unsigned char kCtrlZ = 0x1A;

// What one window of the block holds for the line reading: its CRs, its LFs, and the bytes
// that need judging, with bits past the block's data clear; and the CRs that can end a usual
// line here, which are all its CRs but one in the block's last byte, whose line end is still
// to be read.
struct WindowMarks {
  std::uint64_t crs;
  std::uint64_t lfs;
  std::uint64_t specials;
  std::uint64_t line_ends;
};

// The bytes a window is compared with, made once for a pass: in the Window's own form where
// it has one (Window::Wanted), which its compares take as they are, else as bytes.
template <typename Window>
[[gnu::always_inline]] inline auto WantedByte(unsigned char byte) {
  if constexpr (requires { Window::Wanted(byte); }) {
    return Window::Wanted(byte);
  } else {
    return byte;
  }
}

template <typename Window>
struct MarkBytes {
  using Byte = decltype(WantedByte<Window>(0));
  // `ctrl_z` is the second byte that needs judging: a disk file's Ctrl-Z, or NUL again for a
  // device, whose Ctrl-Z is a byte like any other.
  explicit MarkBytes(unsigned char ctrl_z)
      : cr(WantedByte<Window>(kCr)),
        lf(WantedByte<Window>(kLf)),
        nul(WantedByte<Window>(kNul)),
        ctrl_z(WantedByte<Window>(ctrl_z)) {}
  Byte cr;
  Byte lf;
  Byte nul;
  Byte ctrl_z;
};

// The bytes of a window that are `a` or `b`: at once where the Window can tell it.
template <typename Window, typename Byte>
[[gnu::always_inline]] inline std::uint64_t EqualEither(const Window& window, const Byte& a,
                                                        const Byte& b) {
  if constexpr (requires { window.EqualEither(a, b); }) {
    return window.EqualEither(a, b);
  } else {
    return window.Equal(a) | window.Equal(b);
  }
}

// The marks of a block shorter than a window, from a copy of its bytes with zeros after
// them: nothing before or after its bytes may be read. Out of the pass, whose values stay in
// registers without the copy's call.
template <typename Window>
[[gnu::noinline]] WindowMarks MarkShortBlock(const unsigned char* bytes, std::size_t count,
                                             const MarkBytes<Window>& wanted) {
  unsigned char copy[64] = {};
  std::memcpy(copy, bytes, count);
  const Window window = Window::Load(copy);
  const std::uint64_t data = (std::uint64_t{1} << count) - 1;
  const std::uint64_t crs = window.Equal(wanted.cr);
  return {crs, window.Equal(wanted.lf), EqualEither(window, wanted.nul, wanted.ctrl_z) & data,
          crs & (data >> 1)};
}

// Marks window `w` of a block of a window or more (or of any block, where the unit can load
// fewer bytes than a window). The last window,
// perhaps short, is read no further than the data: where the unit cannot load fewer bytes
// than a window, as the block's last 64 bytes, their marks moved down to the window's.
template <typename Window>
[[gnu::always_inline]] inline WindowMarks MarkWindow(const unsigned char* bytes, std::size_t count,
                                                     std::size_t w,
                                                     const MarkBytes<Window>& wanted) {
  const std::size_t base = 64 * w;
  if (base + 64 < count) [[likely]] {
    const Window window = Window::Load(bytes + base);
    const std::uint64_t crs = window.Equal(wanted.cr);
    return {crs, window.Equal(wanted.lf), EqualEither(window, wanted.nul, wanted.ctrl_z), crs};
  }
  const std::size_t in_window = count - base;  // 1 to 64
  WindowMarks marks{0, 0, 0, 0};
  if constexpr (requires { Window::LoadTail(bytes, count); }) {
    const Window window = Window::LoadTail(bytes + base, in_window);
    const std::uint64_t data = ~std::uint64_t{0} >> (64 - in_window);
    marks = {window.Equal(wanted.cr), window.Equal(wanted.lf),
             EqualEither(window, wanted.nul, wanted.ctrl_z) & data, 0};
  } else {
    const Window window = Window::Load(bytes + count - 64);
    const auto before = static_cast<unsigned>(64 - in_window);
    marks = {window.Equal(wanted.cr) >> before, window.Equal(wanted.lf) >> before,
             EqualEither(window, wanted.nul, wanted.ctrl_z) >> before, 0};
  }
  marks.line_ends = marks.crs & ~(std::uint64_t{1} << (in_window - 1));
  return marks;
}

// What a pass moves in the block, kept in registers through the pass.
struct PassState {
  explicit PassState(const LineBlock& block)
      : start(block.start),
        lines(block.lines),
        tallied(block.tallied),
        lfs(block.lfs),
        cr_lf_pairs(block.cr_lf_pairs),
        cr_before(block.cr_before) {}

  // Handed back to the block, however the pass ends.
  void HandBack(LineBlock& block) const {
    block.start = start;
    block.lines = lines;
    block.tallied = tallied;
    block.lfs = lfs;
    block.cr_lf_pairs = cr_lf_pairs;
    block.cr_before = cr_before;
  }

  // The window's LFs, those right after a CR apart, for the notice of LF line ends.
  [[gnu::always_inline]] void Tally(const WindowMarks& marks) {
    lfs += static_cast<std::uint64_t>(std::popcount(marks.lfs));
    cr_lf_pairs +=
        static_cast<std::uint64_t>(std::popcount(marks.lfs & (marks.crs << 1 | cr_before)));
    cr_before = marks.crs >> 63;
    ++tallied;
  }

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
// LFs tallied on the way. `kLongLines`: whether the block may hold a line as long as the text
// limit, so that each line's length must be looked at.
// `kShortBlock`: whether the block is shorter than a window, which the unit cannot load, so
// that its one window's marks are taken from a copy before the pass.
template <bool kLongLines, bool kShortBlock, typename Window, typename Work>
[[gnu::always_inline]] inline void VisitUsualLinesOf(LineBlock& block, Work& work) {
  const unsigned char* const bytes = block.bytes;
  const std::size_t count = block.count;
  const std::size_t text_limit = block.text_limit;
  const MarkBytes<Window> wanted(block.ctrl_z_ends ? kCtrlZ : kNul);
  const std::size_t windows = block.windows();
  const WindowMarks short_block =
      kShortBlock ? MarkShortBlock<Window>(bytes, count, wanted) : WindowMarks{0, 0, 0, 0};
  const auto mark = [&](std::size_t w) {
    return kShortBlock ? short_block : MarkWindow<Window>(bytes, count, w, wanted);
  };
  PassState at(block);
  const auto pass = [&] {
    // The bytes before the line were gathered already: their LFs are all they give.
    while (at.tallied < at.start / 64) at.Tally(mark(at.tallied));
    // The bytes of the first window that lie ahead of the line.
    std::uint64_t ahead = ~std::uint64_t{0} << (at.start % 64);
    for (std::size_t w = at.start / 64; w < windows; ++w) {
      const WindowMarks marks = mark(w);
      if (w == at.tallied) at.Tally(marks);
      if ((marks.specials & ahead) != 0) return;
      std::uint64_t crs = marks.line_ends & ahead;
      ahead = ~std::uint64_t{0};
      const unsigned char* const window = bytes + 64 * w;
      while (crs != 0) {
        const unsigned char* const at_cr = window + std::countr_zero(crs);
        const std::size_t cr = static_cast<std::size_t>(at_cr - bytes);
        crs &= crs - 1;
        // The line rule: a CR ends the line unless an LF of the same line comes just before it
        // (a CR that starts a line always ends it), and an LF right after the line's CR belongs
        // to its line end.
        if (cr != at.start && at_cr[-1] == kLf) return;
        if (kLongLines && cr - at.start >= text_limit) return;
        const std::size_t line = at.start;
        at.start = cr + (at_cr[1] == kLf ? 2 : 1);
        ++at.lines;
        if (!work(bytes + line, cr - line, at.lines)) return;
      }
    }
  };
  // A condition the work raises ends the pass as well: the block has what it passed.
  if constexpr (noexcept(work(bytes, 0, 0))) {
    pass();
  } else {
    try {
      pass();
    } catch (...) {
      at.HandBack(block);
      throw;
    }
  }
  at.HandBack(block);
}

// A block no longer than the text limit holds no line that reaches it.
template <typename Window, typename Work>
[[gnu::always_inline]] inline void VisitUsualLines(LineBlock& block, Work& work) {
  constexpr bool kLoadsTail = requires(const unsigned char* bytes) { Window::LoadTail(bytes, 1); };
  const bool long_lines = block.count > block.text_limit;
  if (!kLoadsTail && block.count < 64) {
    if (long_lines) {
      VisitUsualLinesOf<true, !kLoadsTail, Window>(block, work);
    } else {
      VisitUsualLinesOf<false, !kLoadsTail, Window>(block, work);
    }
  } else if (long_lines) {
    VisitUsualLinesOf<true, false, Window>(block, work);
  } else {
    VisitUsualLinesOf<false, false, Window>(block, work);
  }
}

// Hands the lines back as spans, while there is room for them.
struct SpanWork {
  const unsigned char* bytes;
  LineSpans& spans;

  [[gnu::always_inline]] bool operator()(const unsigned char* line, std::size_t length,
                                         std::uint64_t /*number*/) noexcept {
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

// Whether the Window reads a usual line's size field itself (FieldSize):
//   static FieldSize ReadField(const unsigned char* line, std::size_t length);
// The unit may read the line's bytes from its first up to its column 22 (where a line of 21
// bytes has its CR).
template <typename Window>
concept ReadsFields = requires(const unsigned char* line, std::size_t length) {
  Window::ReadField(line, length);
};

// The size of a plain field within its columns, on a usual line, or `not_plain`.
[[gnu::always_inline]] inline std::int64_t PlainSize(const unsigned char* line, std::size_t length,
                                                     std::int64_t not_plain) {
  const std::int64_t size = ReadRightAligned<true>(FieldWord(line, length));
  return size < 0 ? not_plain : size;
}

// Counts each line as it comes. What every line moves is kept apart from the tally, so that
// it stays in registers through the pass: the files, and the room left, which falls by each
// plain size taken. A line whose size the general reading must read ends the pass, held, so
// that the pass makes no call, and the pass goes on after it.
template <typename Window>
struct EntryWork {
  static constexpr bool kHoldsLines = true;

  explicit EntryWork(EntryTally& whole) : tally(&whole) { Start(); }

  [[gnu::always_inline]] bool operator()(const unsigned char* line, std::size_t length,
                                         std::uint64_t number) noexcept {
    if constexpr (ReadsFields<Window>) {
      // A line that is no entry is passed over at once: held, the general reading would
      // count nothing of it either.
      if (!StartsFileEntry(line)) return true;
      ++files;
      const FieldSize field = Window::ReadField(line, length);
      if (field.not_plain != 0 || field.size > room_left) [[unlikely]] {
        held = {line, length, number};
        return false;
      }
      room_left -= field.size;
    } else {
      const bool entry = StartsFileEntry(line);
      files += entry;
      const std::int64_t size = entry ? PlainSize(line, length, kNotPlain) : 0;
      if (size > room_left) [[unlikely]] {
        held = {line, length, number};
        return false;
      }
      room_left -= size;
    }
    return true;
  }

  // The line held, if any, counted by the general reading, which takes the pending sum and
  // may set the room anew: whether there was one, so that the pass goes on.
  bool CountHeldLine() {
    if (held.line == nullptr) return false;
    Finish();
    const bool entry = StartsFileEntry(held.line);  // below 0, the room holds back any line
    AddEntrySize(*tally, held.line, held.length, entry, held.number);
    Start();
    held = {};
    return true;
  }

  // The counts from the tally, the room left never as large as a field that is not plain.
  void Start() {
    files = tally->files;
    std::int64_t left = 0;
    if (__builtin_sub_overflow(tally->room, tally->plain_bytes, &left)) {
      left = tally->room < 0 ? std::numeric_limits<std::int64_t>::min() : kNotPlain;
    }
    room_left = std::min(left, kNotPlain - 1);
    room_at_start = room_left;
  }
  // The counts back in the tally: the plain sizes taken are what the room fell by.
  void Finish() {
    tally->files = files;
    tally->plain_bytes += room_at_start - room_left;
    room_at_start = room_left;
  }

  struct HeldLine {
    const unsigned char* line = nullptr;
    std::size_t length = 0;
    std::uint64_t number = 0;
  };
  // What a field that is not plain reads as: more than any room left.
  static constexpr std::int64_t kNotPlain = std::numeric_limits<std::int64_t>::max();

  EntryTally* tally;
  std::uint64_t files = 0;
  std::int64_t room_left = 0;
  std::int64_t room_at_start = 0;
  HeldLine held;
};

// One pass over the block with a copy of the work, handed back: out of line and by value, so
// that every count it moves stays in a register.
template <typename Window, typename Work>
[[gnu::noinline]] Work PassOver(LineBlock& block, Work work) {
  VisitUsualLines<Window>(block, work);
  return work;
}

// Whether the Window counts a block's LFs in its own lanes and keeps, lane by lane, what
// tells whether its windows hold a byte that needs judging:
//   Byte AddLfs(Byte counts, Byte lf) const;       each lane's count raised by its LFs, 0 to 2
//   static std::uint64_t CountSum(Byte counts);    the lanes' counts added
//   Byte Least(Byte least, Byte ctrl_z) const;     0 in a lane once a NUL or a byte `ctrl_z`
//                                                  (NUL again for a device) has come there
//   static bool AnyZero(Byte least);
//   static Window LoadLast(const unsigned char* end, std::size_t fresh);
//       the 64 bytes before `end`, all but the last `fresh` (1 to 64) as FFh, which is no
//       byte the pass looks for
template <typename Window>
concept CountsLfsInLanes = requires(const Window& window, typename MarkBytes<Window>::Byte byte,
                                    const unsigned char* end) {
  window.AddLfs(byte, byte);
  Window::CountSum(byte);
  window.Least(byte, byte);
  Window::AnyZero(byte);
  Window::LoadLast(end, std::size_t{1});
};

// How a pass over a block no pass has read yet ended.
enum class FreshPassEnd {
  kBlockEnd,  // every usual line to the block's end handed out, every LF counted
  kStopped,   // stopped before a line that is not usual, or one the work holds
  kJudging,   // a byte that needs judging came before the pass's end: nothing of it counts
};

// Where a fresh pass stands: the next line's first byte, the lines handed out and the CR LF
// pairs at their ends. Passed by reference to the functions of the pass, never held by a
// closure, so that its counts, and the work's, stay in registers.
struct FreshWalk {
  const unsigned char* start;
  std::uint64_t lines;
  std::uint64_t pairs;
};

// The lines that the CRs `crs` of the window at `window` end, each to the work, until a CR
// that ends no usual line or a line the work holds: whether they all ended lines. No CR is
// the block's first byte.
template <bool kLongLines, typename Work>
[[gnu::always_inline]] inline bool WalkLineEnds(std::uint64_t crs, const unsigned char* window,
                                                std::size_t text_limit, FreshWalk& at, Work& work) {
  while (crs != 0) {
    const unsigned char* const at_cr = window + std::countr_zero(crs);
    crs &= crs - 1;
    if (at_cr[-1] == kLf && at_cr != at.start) [[unlikely]] {
      return false;
    }
    if (kLongLines && static_cast<std::size_t>(at_cr - at.start) >= text_limit) return false;
    const unsigned char* const line = at.start;
    const bool lf_after = at_cr[1] == kLf;
    at.pairs += lf_after;
    at.start = at_cr + 1 + lf_after;
    ++at.lines;
    if (!work(line, static_cast<std::size_t>(at_cr - line), at.lines)) return false;
  }
  return true;
}

// The block's windows, their LFs counted in lanes and the bytes that need judging looked for
// in `least`. The last one, perhaps short, is read as the block's last 64 bytes, those before
// it made bytes the pass does not look for; a CR in the block's last byte ends no line here,
// as its line end is still to be read.
template <bool kLongLines, typename Window, typename Work>
[[gnu::always_inline]] inline FreshPassEnd WalkFreshWindows(
    const unsigned char* const bytes, const std::size_t count, const std::size_t text_limit,
    const MarkBytes<Window>& wanted, std::uint64_t& lfs, std::uint64_t& cr_after, FreshWalk& at,
    Work& work) {
  using Byte = typename MarkBytes<Window>::Byte;
  Byte least = WantedByte<Window>(0xFF);
  // Each lane counts at most 2 LFs a window: its count is taken before it can pass 255, the
  // last window counted with the windows before it.
  constexpr std::size_t kWindowsCounted = 126;
  const std::size_t fresh = count - 64 * ((count - 1) / 64);  // the last window's bytes, 1 to 64
  const unsigned char* const last = bytes + (count - fresh);
  for (const unsigned char* window = bytes;;) {
    // The windows counted before the sum is taken, counted down.
    const std::size_t before_last = static_cast<std::size_t>(last - window) / 64;
    Byte counts = WantedByte<Window>(0);
    for (std::size_t left = std::min(before_last, kWindowsCounted); left != 0;
         --left, window += 64) {
      const Window loaded = Window::Load(window);
      if (!WalkLineEnds<kLongLines>(loaded.Equal(wanted.cr), window, text_limit, at, work)) {
        return Window::AnyZero(loaded.Least(least, wanted.ctrl_z)) ? FreshPassEnd::kJudging
                                                                   : FreshPassEnd::kStopped;
      }
      counts = loaded.AddLfs(counts, wanted.lf);
      least = loaded.Least(least, wanted.ctrl_z);
    }
    if (window == last) {
      const Window loaded = Window::LoadLast(bytes + count, fresh);
      counts = loaded.AddLfs(counts, wanted.lf);
      least = loaded.Least(least, wanted.ctrl_z);
      lfs += Window::CountSum(counts);
      const std::uint64_t crs = loaded.Equal(wanted.cr) >> (64 - fresh);
      // As a tally of the last window leaves it, which takes its bit 63 (a CR as the last
      // byte of a block whose last window is whole).
      cr_after = crs >> 63;
      if (!WalkLineEnds<kLongLines>(crs & ~(std::uint64_t{1} << (fresh - 1)), window, text_limit,
                                    at, work)) {
        return Window::AnyZero(least) ? FreshPassEnd::kJudging : FreshPassEnd::kStopped;
      }
      return Window::AnyZero(least) ? FreshPassEnd::kJudging : FreshPassEnd::kBlockEnd;
    }
    lfs += Window::CountSum(counts);
  }
}

// The pass over a block no pass has read yet, its lines starting at its first byte. Where
// it reaches the block's end, the lines it hands out are VisitUsualLinesOf's, and the LFs
// and CR LF pairs are the block's tally, but the LFs are counted in the Window's lanes, the
// pairs at the line ends, and the bytes that need judging looked for in lanes as well, so
// that a window costs a few compares. Where a pass that stops before has handed out its
// lines, the next pass tallies from the block's start, as the counts are not whole. Where a
// byte that needs judging came before the pass's end, the pass would have stopped at its
// window: the block is left as it was, and the work is the caller's to drop. A block whose
// first byte is a CR, which ends its first line, empty, is left to the other pass at once.
template <bool kLongLines, typename Window, typename Work>
[[gnu::always_inline]] inline FreshPassEnd VisitFreshBlockOf(LineBlock& block, Work& work) {
  const unsigned char* const bytes = block.bytes;
  if (bytes[0] == kCr) return FreshPassEnd::kStopped;
  const MarkBytes<Window> wanted(block.ctrl_z_ends ? kCtrlZ : kNul);
  FreshWalk at{bytes, block.lines, 0};
  std::uint64_t lfs = 0;
  std::uint64_t cr_after = 0;  // as a tally of the last window leaves it
  const FreshPassEnd end = WalkFreshWindows<kLongLines, Window>(
      bytes, block.count, block.text_limit, wanted, lfs, cr_after, at, work);
  if (end == FreshPassEnd::kJudging) return end;
  block.start = static_cast<std::size_t>(at.start - bytes);
  block.lines = at.lines;
  if (end == FreshPassEnd::kBlockEnd) {
    // An LF as the first byte, after a CR that ends the block before, which no line end of
    // the pass reached.
    block.tallied = block.windows();
    block.lfs = lfs;
    block.cr_lf_pairs = at.pairs + (bytes[0] == kLf && block.cr_before != 0);
    block.cr_before = cr_after;
  }
  return end;
}

// The same for a block no pass has read yet (VisitFreshBlockOf), on a copy of the work that
// stays in registers through the pass: the work is left as it came where the pass is dropped.
template <typename Window, typename Work>
[[gnu::noinline]] void FreshPassOver(LineBlock& block, Work& work) {
  Work passed = work;
  const FreshPassEnd end = block.count > block.text_limit
                               ? VisitFreshBlockOf<true, Window>(block, passed)
                               : VisitFreshBlockOf<false, Window>(block, passed);
  if (end != FreshPassEnd::kJudging) work = passed;
}

// The lines counted by `Work`, on a copy of the tally that the caller's takes only when the
// pass ends as it should; Finish counts what the work holds back.
template <typename Window, typename Work>
void CountEntries(LineBlock& block, EntryTally& tally) {
  EntryTally copy = tally;
  Work work(copy);
  if constexpr (Work::kHoldsLines && CountsLfsInLanes<Window>) {
    if (block.tallied == 0 && block.start == 0 && block.count >= 64) {
      FreshPassOver<Window>(block, work);
      if (block.tallied != 0) {
        work.Finish();
        tally = copy;
        return;
      }
      work.CountHeldLine();
    }
  }
  if constexpr (Work::kHoldsLines) {
    do {
      work = PassOver<Window>(block, work);
    } while (work.CountHeldLine());
  } else {
    VisitUsualLines<Window>(block, work);
  }
  work.Finish();
  tally = copy;
}
