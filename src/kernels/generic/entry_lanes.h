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

  EntryTally tally;
  int taken = 0;
  unsigned entries = 0;  // bit k: line k is a file entry
  const unsigned char* lines[kLines];
  std::size_t lengths[kLines];
  std::uint64_t words[kLines];

  [[gnu::always_inline]] bool operator()(const unsigned char* line, std::size_t length) {
    const int k = taken;
    lines[k] = line;
    lengths[k] = length;
    std::memcpy(&words[k], FieldWord(line, length), sizeof words[k]);
    const bool entry = IsFileEntry(std::string_view(reinterpret_cast<const char*>(line), length));
    entries |= unsigned{entry} << k;
    if (++taken == kLines) Count();
    return true;
  }

  void Finish() { Count(); }

  // Counts the lines taken so far, in the order they came.
  [[gnu::always_inline]] void Count() {
    if (taken == 0) return;
    const unsigned selected = (1u << taken) - 1;
    const SizeDigits<Lanes> read = ReadSizeDigits(Lanes::Load(words, selected));
    const unsigned plain = read.bad.ZeroLanes() & selected;
    const std::int64_t sum = read.value.Sum(plain & entries);
    tally.files += static_cast<std::uint64_t>(std::popcount(entries));
    if ((entries & ~plain) != 0 || tally.plain_bytes + sum > tally.room) [[unlikely]] {
      CountOneByOne();
    } else {
      tally.plain_bytes += sum;
    }
    taken = 0;
    entries = 0;
  }

  // An entry the general reading must read, or a pending sum past the room: one at a time,
  // out of the pass, which keeps its values in registers.
  [[gnu::noinline]] void CountOneByOne() {
    for (int k = 0; k < taken; ++k) {
      if ((entries >> k & 1) != 0) AddEntrySize(tally, lines[k], lengths[k], true);
    }
  }
};
