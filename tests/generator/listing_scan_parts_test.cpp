// A large listing scanned in two parts at once must give what one part gives, byte for byte,
// wherever the split falls: the figures, the conditions and what the notices learn of its
// line ends. Each case puts the split between its `earlier` and `later` bytes, after enough
// plain lines for the listing to be viewed, and scans it both ways through the real files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "conventions/listing_count.h"
#include "conventions/run_time_condition.h"
#include "generator/listing_scan.h"
#include "listing_scan_figures.h"
#include "platform/forwarding_file_system.h"
#include "platform/posix/platform.h"
#include "program_emulator.h"
#include "test_support.h"

namespace zul {
namespace {

using testing::Entry;
using namespace std::string_literals;

// What a scan in parts did, as the platform saw it: where the later part started, if the
// listing was split, and how far the earlier part's handle was viewed, which goes past that
// start only where the later part was read again in order. Views come from two threads, each
// on a handle of its own, so each handle's count is its own.
class PartWatch final : public ForwardingFileSystem {
 public:
  explicit PartWatch(Platform& below) : ForwardingFileSystem(below) {}

  OpenResult ViewFrom(Handle handle, std::int64_t at) override {
    OpenResult second = ForwardingFileSystem::ViewFrom(handle, at);
    if (second.handle >= 0) {
      split_at = at;
      earlier = handle;
      later = second.handle;
    }
    if (on_split) std::exchange(on_split, nullptr)();
    return second;
  }
  ViewResult View(Handle handle, std::size_t most) override {
    ViewResult view = ForwardingFileSystem::View(handle, most);
    if (handle >= 0 && static_cast<std::size_t>(handle) < viewed_.size()) {
      viewed_[static_cast<std::size_t>(handle)] += static_cast<std::int64_t>(view.bytes.size());
    }
    if (on_first_view && !view.bytes.empty()) std::exchange(on_first_view, nullptr)();
    // Only the second thread views the later part's handle.
    if (handle == later && on_later_view && !view.bytes.empty()) {
      std::exchange(on_later_view, nullptr)();
    }
    return view;
  }
  [[nodiscard]] std::int64_t Viewed(Handle handle) const {
    return viewed_[static_cast<std::size_t>(handle)].load();
  }

  std::int64_t split_at = -1;
  Handle earlier = -1;
  Handle later = -1;
  std::function<void()> on_split;       // run once, as the listing is split
  std::function<void()> on_first_view;  // run once, after the first bytes are handed out
  // Run once on the second thread, after the later part's first bytes are handed out.
  std::function<void()> on_later_view;

 private:
  std::array<std::atomic<std::int64_t>, 1024> viewed_{};
};

// How the later part came into the figures.
enum class Path {
  kOnePart,         // not split: no line start for certain near the split point
  kLaterKept,       // split, and the later part never read again (added, or past the end)
  kLaterReadAgain,  // split, and the later part read again in order after the earlier one
};

struct Scanned : ScanFigures {
  Path path = Path::kOnePart;
};

bool operator==(const Scanned& a, const Scanned& b) { return SameFigures(a, b); }

std::ostream& operator<<(std::ostream& out, const Scanned& s) {
  out << s.files << " files, " << s.thousands << " thousands";
  if (s.condition != 0) out << ", condition " << s.condition;
  if (s.lf_lines) out << ", LF line ends in " << *s.lf_lines << " lines";
  if (s.wide_sizes != 0) {
    out << ", " << s.wide_sizes << " sizes past their columns, the first on line "
        << s.first_wide_line << ": " << s.first_wide_shown;
  }
  return out;
}

// Plain entries, as most of a large listing is, filling at least `bytes`; every size 0
// where not `sized`.
std::string PlainLines(std::size_t bytes, int seed = 0, bool sized = true) {
  std::string lines;
  for (int k = seed; lines.size() < bytes; ++k) {
    const int size = sized ? k * 7919 % 9999999 : 0;
    lines += Entry("F" + std::to_string(k) + ".ZIP", std::to_string(size)) + "\r\n";
    if (k % 13 == 0) lines += " continued description\r\n";
    if (k % 29 == 0) lines += "% area title\r\n";
  }
  return lines;
}

// Enough plain lines for the listing to be seen through views, and the split to fall past
// the first block its reader takes; of no size, so that a case's sizes make the total.
const std::string& Pad() {
  static const std::string pad = PlainLines(600 * 1024, 0, false);
  return pad;
}

class ListingScanParts : public ::testing::Test {
 protected:
  void SetUp() override {
    char* previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    previous_ = previous;
    std::free(previous);
    std::string pattern = (std::filesystem::temp_directory_path() / "zul-parts-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    ASSERT_EQ(chdir(folder_.c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(previous_.c_str()), 0);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  static void Put(std::string_view bytes) {
    std::ofstream out("DIR1", std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // The listing scanned with `split`; `change` set up on the watch first.
  static Scanned Scan(const ScanSplit& split,
                      const std::function<void(PartWatch&)>& change = nullptr) {
    PosixPlatform posix;
    PartWatch watch(posix);
    if (change) change(watch);
    Runtime run(watch, posix, "ZUL70   ", 1 << 20);
    run.files.SetScanSplit(split);
    Scanned scanned{ScanDir1(run)};
    if (watch.split_at >= 0) {
      scanned.path =
          watch.Viewed(watch.earlier) > watch.split_at ? Path::kLaterReadAgain : Path::kLaterKept;
    }
    return scanned;
  }

  static Scanned OnePart(const std::function<void(PartWatch&)>& change = nullptr) {
    return Scan({.smallest = std::numeric_limits<std::int64_t>::max(), .at = -1}, change);
  }

  std::string previous_;
  std::string folder_;
};

struct PartCase {
  const char* what;
  std::string earlier;  // after the plain lines, before the split
  // From the split to the end. The later part starts at the first line that starts for
  // certain after the split: its first line end belongs to the earlier part.
  std::string later;
  Path path;
};

std::string Repeat(std::string_view piece, int times) {
  std::string repeated;
  for (int k = 0; k < times; ++k) repeated += piece;
  return repeated;
}

TEST_F(ListingScanParts, TwoPartsGiveWhatOnePartGivesWhereverTheSplitFalls) {
  const std::string more = PlainLines(3000, 77);  // a few lines to follow
  const std::string entry = Entry("A.ZIP", "1500") + "\r\n";
  const PartCase kCases[] = {
      // Where the split falls among the lines.
      {"a line crosses the split", "CROSS.ZIP  ", "    1500 x\r\n" + more, Path::kLaterKept},
      {"the split falls between a CR and its LF", entry + "B\r", "\n" + more, Path::kLaterKept},
      {"the split falls just before a CR", "B", "\r\n" + more, Path::kLaterKept},
      {"a lone CR ends the line before the split", "B\rC", "D\rE\r" + more, Path::kLaterKept},
      {"the listing's last line starts before the split", "", "LAST.ZIP      2000 no end",
       Path::kOnePart},
      // A line longer than the longest text, wherever it lies.
      {"an over-long line crosses the split", "L" + std::string(32000, 'x'),
       std::string(1000, 'x') + "\r\n" + more, Path::kLaterKept},
      {"an over-long line in the later part", entry, "B\r\n" + std::string(33000, 'y') + "\r\n",
       Path::kLaterReadAgain},
      {"the longest line there can be in the later part", entry,
       "B\r\n" + std::string(32766, 'y') + "\r\n" + more, Path::kLaterKept},
      // Whether a CR after an LF ends a line depends on what came before, however far back.
      {"LF and CR alternate across the split, from inside a line", "A" + Repeat("\n\r", 40),
       Repeat("\n\r", 40) + "B\r\n" + more, Path::kLaterKept},
      {"LF and CR alternate across the split, from a line end", "A\r" + Repeat("\n\r", 40),
       Repeat("\n\r", 40) + "B\r\n" + more, Path::kLaterKept},
      {"LF and CR alternate past where a line start is looked for", "A" + Repeat("\n\r", 100),
       Repeat("\n\r", 3000) + "B\r\n" + more, Path::kOnePart},
      // The end of the data.
      {"a Ctrl-Z in the earlier part", entry + "\x1A" + entry, more, Path::kLaterKept},
      {"a Ctrl-Z just before the split", entry + "B\x1A", "C\r\n" + more, Path::kLaterKept},
      {"a Ctrl-Z as the later part's first byte", entry + "B", "C\r\x1A" + more, Path::kLaterKept},
      {"a Ctrl-Z in the later part", entry, more + "\x1A" + more, Path::kLaterKept},
      {"NUL bytes on both sides", entry + "N\0UL.ZIP  "s, "    15\000"s + "00\r\n\0\r\n"s + more,
       Path::kLaterKept},
      // The sizes: added at once where that is exact, else read again in order.
      {"negative sizes in the later part", entry,
       more + Entry("N.ZIP", "-9000") + "\r\n" + Entry("M.ZIP", "- 1500") + "\r\n",
       Path::kLaterKept},
      {"whole sizes of other forms in the later part", entry,
       "C\r\n" + Entry("E.ZIP", "12E3") + "\r\n" + Entry("H.ZIP", "&H10") + "\r\n" + more,
       Path::kLaterKept},
      {"a size that is not a whole number in the later part", entry,
       more + Entry("H.ZIP", "1.5") + "\r\n" + more, Path::kLaterReadAgain},
      {"a total past the exact range in the later part",
       Entry("A.ZIP", "9007E12") + "\r\n" + Entry("B.ZIP", "1992E8") + "\r\n",
       // The exact total ends in 498, which the thousands round down; the sum in order
       // passes 2^53, where each addition rounds to an even number, and ends in 500.
       "C\r\n" + Repeat(Entry("C.ZIP", "9999999") + "\r\n", 10) + Entry("D.ZIP", "508") + "\r\n",
       Path::kLaterReadAgain},
      {"a total that stays in the exact range", Entry("A.ZIP", "9007E12") + "\r\n",
       "C\r\n" + Repeat(Entry("C.ZIP", "9999999") + "\r\n", 10) + Entry("D.ZIP", "508") + "\r\n",
       Path::kLaterKept},
      {"a total that goes below the exact range and back", Entry("A.ZIP", "-9007E12") + "\r\n",
       "C\r\n" + Entry("B.ZIP", "-1992E8") + "\r\n" +
           Repeat(Entry("C.ZIP", "-9999999") + "\r\n", 10) +
           Repeat(Entry("D.ZIP", "9999999") + "\r\n", 10),
       Path::kLaterReadAgain},
      {"a total that is not whole before the split", Entry("A.ZIP", "0.25") + "\r\n", more,
       Path::kLaterReadAgain},
      // Conditions count only where the earlier part reaches them.
      {"a type mismatch in the later part", entry, more + Entry("T.ZIP", "1.5%") + "\r\n",
       Path::kLaterReadAgain},
      {"a type mismatch in the later part, after a Ctrl-Z", entry + "\x1A",
       more + Entry("T.ZIP", "1.5%") + "\r\n", Path::kLaterKept},
      {"a type mismatch in the earlier part", Entry("T.ZIP", "1.5%") + "\r\n", more,
       Path::kLaterKept},
      {"an overflow in the later part", Entry("A.ZIP", "1E308") + "\r\n",
       "C\r\n" + Entry("B.ZIP", "1E308") + "\r\n" + more, Path::kLaterReadAgain},
      // The notice of sizes past their columns counts both parts' and names the first.
      {"sizes past their columns on both sides", "BIG.ZIP     123456789 x\r\n",
       "C\r\n" + more + "WIDE.ZIP         123456 x\r\n", Path::kLaterKept},
      {"a size past its columns in the later part only", entry,
       "C\r\n" + more + "WIDE.ZIP         123456 x\r\n" + more + "BIG.ZIP     123456789 x\r\n",
       Path::kLaterKept},
      // The notice of LF line ends counts the LFs of both parts.
      {"LF line ends on both sides", Repeat("F.ZIP\n  100\n\r\n", 5) + "G\n",
       "\n\r\n" + Repeat("H.ZIP\n  200\r\n", 9), Path::kLaterKept},
      {"an LF after the split's CR", "A\r", "\n\n\r\n" + more, Path::kLaterKept},
  };
  for (const PartCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Put(Pad() + c.earlier + c.later);
    const Scanned one = OnePart();
    const auto split_at = static_cast<std::int64_t>(Pad().size() + c.earlier.size());
    const Scanned two = Scan({.at = split_at});
    EXPECT_EQ(two, one);
    EXPECT_EQ(two.path, c.path) << one;
  }
}

// A listing of several windows split where a run splits it, near the middle at a window
// boundary, and the same with the split anywhere in a window.
TEST_F(ListingScanParts, ALargeListingSplitsNearItsMiddleWhereTheProcessorsAllow) {
  const std::string listing = PlainLines(9 * 1024 * 1024 + 333);
  Put(listing);
  const Scanned one = OnePart();
  ASSERT_EQ(one.condition, 0);
  PosixPlatform posix;
  const bool two_processors = posix.Processors() >= 2;
  const Scanned middle = Scan({.smallest = 1024 * 1024});
  EXPECT_EQ(middle, one);
  EXPECT_EQ(middle.path, two_processors ? Path::kLaterKept : Path::kOnePart);
  for (const std::int64_t at :
       {std::int64_t{200000}, std::int64_t{4194303}, std::int64_t{9000001}}) {
    SCOPED_TRACE(at);
    const Scanned two = Scan({.at = at});
    EXPECT_EQ(two, one);
    EXPECT_EQ(two.path, Path::kLaterKept);
  }
  // Smaller than the smallest split, a listing is one part whatever the processors.
  EXPECT_EQ(Scan({.smallest = 64 * 1024 * 1024}).path, Path::kOnePart);
}

// A listing cut short while it is read gives 57 "Device I/O error" in one part; in two, the
// same, wherever the cut falls: in the earlier part, in the later one, or at the very start.
TEST_F(ListingScanParts, AListingThatShrinksWhileReadGivesTheConditionOnePartGives) {
#if defined(__arm__) && defined(ZUL_TEST_EMULATOR)
  GTEST_SKIP() << "qemu-arm hangs in a bus-error handler that maps a page";
#endif
  const std::string listing = PlainLines(5 * 1024 * 1024);
  const std::int64_t split_at = 3 * 1024 * 1024;
  for (const off_t keep : {off_t{0}, off_t{1024 * 1024}, off_t{4 * 1024 * 1024}}) {
    SCOPED_TRACE("cut to " + std::to_string(keep));
    Put(listing);
    const auto cut = [keep] { ASSERT_EQ(truncate("DIR1", keep), 0); };
    const Scanned one = OnePart([&](PartWatch& watch) { watch.on_first_view = cut; });
    EXPECT_EQ(one.condition, 57);
    Put(listing);
    // Cut as the listing splits: after its first block, before either part reads on.
    const Scanned two = Scan({.at = split_at}, [&](PartWatch& watch) { watch.on_split = cut; });
    EXPECT_EQ(two, one);
    EXPECT_NE(two.path, Path::kOnePart);
  }
  // Cut while the second thread reads its window, past the bytes it was handed first: the
  // pages it reads next are gone, and its own bus-error guard puts zeros in their place.
  const off_t keep = static_cast<off_t>(split_at + 300 * 1024);
  Put(listing);
  const auto cut = [=] { (void)truncate("DIR1", keep); };
  const Scanned one = OnePart([&](PartWatch& watch) { watch.on_first_view = cut; });
  Put(listing);
  const Scanned two = Scan({.at = split_at}, [&](PartWatch& watch) { watch.on_later_view = cut; });
  EXPECT_EQ(one.condition, 57);
  EXPECT_EQ(two, one);
  // Read again in order by the first thread, or met by it in its own last window, should the
  // cut come before that window is mapped: 57 either way.
  EXPECT_NE(two.path, Path::kOnePart);
}

// Runs `check` in a child process, so that a limit it sets stays there: its report, or how
// it ended.
std::string InChild(const std::function<std::string()>& check) {
  int channel[2];
  if (pipe(channel) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    alarm(60);
    const std::string report = check();
    (void)!write(channel[1], report.data(), report.size());
    _exit(0);
  }
  close(channel[1]);
  std::string report;
  char buffer[256];
  for (ssize_t n = 0; (n = read(channel[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(n));
  }
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return report;
}

// The address space the process holds, from the system's account of it.
std::size_t AddressSpace() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) * 1024;
  }
  return 0;
}

// Held to an address space with room for a few more pages each time, from none to enough for
// the second thread, its stack and its windows: two parts give what one part gives under the
// same limit, every time. Where there is no room for the second thread or its windows, the
// listing is read in one part, never given a condition one part does not give.
TEST_F(ListingScanParts, UnderAnAddressSpaceLimitTwoPartsGiveWhatOnePartGives) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than a limit leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than a limit leaves";
#endif
#endif
  Put(PlainLines(3 * 1024 * 1024));
  const std::string report = InChild([] {
    (void)OnePart();  // whatever a first scan makes once, made before the limit
    (void)Scan({.at = 1536 * 1024});
    const std::size_t held = AddressSpace();
    rlimit before{};
    getrlimit(RLIMIT_AS, &before);
    std::set<std::string> seen;
    for (std::size_t room = 0; room <= 8 * 1024 * 1024; room += 64 * 1024) {
      rlimit tight = before;
      tight.rlim_cur = held + room;
      if (setrlimit(RLIMIT_AS, &tight) != 0) return std::string("no limit");
      const Scanned one = OnePart();
      const Scanned two = Scan({.at = 1536 * 1024});
      setrlimit(RLIMIT_AS, &before);
      if (!(one == two)) {
        std::ostringstream differ;
        differ << "with " << room << " bytes of room, one part gives " << one << ", two give "
               << two;
        return differ.str();
      }
      seen.insert(one.condition != 0                  ? "a condition"
                  : two.path == Path::kLaterReadAgain ? "read again in order"
                  : two.path == Path::kLaterKept      ? "two parts"
                                                      : "one part");
    }
    std::string outcomes;
    for (const std::string& outcome : seen) outcomes += outcome + "; ";
    return outcomes;
  });
  // Room for the second part's window and thread at the end of the sweep, and too little
  // for them before, where the later part was read again by the first thread.
  EXPECT_NE(report.find("two parts"), std::string::npos) << report;
  // Under qemu's user mode the listing's windows are mapped in address space the emulator
  // has set aside for itself, which the limit does not reach.
  if (program_runner::kEmulator.empty()) {
    EXPECT_NE(report.find("read again in order"), std::string::npos) << report;
  }
}

// A run allowed one processor scans in one part: the split never waits on a thread that has
// no processor of its own.
TEST_F(ListingScanParts, OnOneProcessorAListingIsOnePart) {
  Put(PlainLines(9 * 1024 * 1024));
  const Scanned one = OnePart();
  const std::string report = InChild([&] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return std::string("no affinity");
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &set)) ++first;
    CPU_ZERO(&set);
    CPU_SET(first, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0) return std::string("no affinity");
    PosixPlatform posix;
    const Scanned scanned = Scan({.smallest = 1024 * 1024});
    std::ostringstream shown;
    shown << posix.Processors() << " processor, " << (scanned == one ? "the same" : "not the same")
          << (scanned.path == Path::kOnePart ? ", one part" : ", split");
    return shown.str();
  });
  EXPECT_EQ(report, "1 processor, the same, one part");
}

}  // namespace
}  // namespace zul
