// The listing's lines counted several at a time, their size fields read in the lanes of one
// register by ReadSizeDigits (generic/size_digits.h): written once for every kernel whose
// Lanes type holds kCount 64-bit lanes with the word's operators and
//   static Lanes Load(const std::uint64_t* words, unsigned lanes);  the lanes `lanes` selects
//   unsigned ZeroLanes() const;                                     bit k: lane k is 0
//   std::int64_t Sum(unsigned lanes) const;                         of the lanes selected
// Included inside the kernel's own namespace after generic/usual_lines.h; CountEntries takes
// it as its Work.

template <typename Lanes>
struct EntryLanesWork {
  static constexpr int kLines = Lanes::kCount;
  static constexpr bool kHoldsLines = false;  // every line is counted in the pass

  explicit EntryLanesWork(EntryTally& whole) : tally(whole) {}

  EntryTally& tally;
  int taken = 0;
  unsigned entries = 0;         // bit k: line k is a file entry
  std::uint64_t last_line = 0;  // the number of the line taken last
  const unsigned char* lines[kLines];
  std::size_t lengths[kLines];
  std::uint64_t words[kLines];  // columns 14 to 21
  std::uint64_t after[kLines];  // columns 15 to 22: a line of 21 bytes has its CR in 22

  [[gnu::always_inline]] bool operator()(const unsigned char* line, std::size_t length,
                                         std::uint64_t number) {
    const int k = taken;
    lines[k] = line;
    lengths[k] = length;
    const char* const field = FieldWord(line, length);
    std::memcpy(&words[k], field, sizeof words[k]);
    std::memcpy(&after[k], field + 1, sizeof after[k]);
    const bool entry = IsFileEntry(std::string_view(reinterpret_cast<const char*>(line), length));
    entries |= unsigned{entry} << k;
    last_line = number;
    if (++taken == kLines) Count();
    return true;
  }

  void Finish() { Count(); }

  // Counts the lines taken so far, in the order they came.
  [[gnu::always_inline]] void Count() {
    if (taken == 0) return;
    const unsigned selected = (1u << taken) - 1;
    const Lanes from_14 = Lanes::Load(words, selected);
    const SizeDigits<Lanes> read = ReadSizeDigits(from_14);
    const unsigned plain = read.bad.ZeroLanes() & selected;
    const unsigned within = DigitBesideField(from_14, Lanes::Load(after, selected)).ZeroLanes();
    const std::int64_t sum = read.value.Sum(plain & entries);
    tally.files += static_cast<std::uint64_t>(std::popcount(entries));
    if ((entries & ~(plain & within)) != 0 || tally.plain_bytes + sum > tally.room) [[unlikely]] {
      CountOneByOne();
    } else {
      tally.plain_bytes += sum;
    }
    taken = 0;
    entries = 0;
  }

  // An entry the general reading must read, a size that may run past its columns, or a
  // pending sum past the room: one at a time, out of the pass, which keeps its values in
  // registers.
  [[gnu::noinline]] void CountOneByOne() {
    for (int k = 0; k < taken; ++k) {
      const std::uint64_t number = last_line - static_cast<std::uint64_t>(taken - 1 - k);
      if ((entries >> k & 1) != 0) AddEntrySize(tally, lines[k], lengths[k], true, number);
    }
  }
};
