// A run whose memory runs out at any one of its allocations ends with 7, "Out of memory", its
// one report and every file closed as for any condition, or, where the allocation was for
// something the run can do without, as if nothing had failed. Its own binary: every
// allocation of the process passes through the countdown below.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/text.h"
#include "conventions/text_file.h"
#include "generator/program.h"
#include "generator/program_variant.h"
#include "platform/forwarding_streams.h"
#include "platform/posix/platform.h"
#include "program_runner.h"

namespace {

// Allocations counted while armed: the k-th fails.
std::atomic<bool> armed{false};
std::atomic<long> allocations{0};
std::atomic<long> fail_at{0};

// Sizes asked for while recording, in order (no more than the room here).
std::atomic<bool> recording{false};
std::size_t recorded_sizes[32];
std::atomic<std::size_t> recorded{0};

void* Allocate(std::size_t size) {
  if (recording.load(std::memory_order_relaxed)) {
    const std::size_t n = recorded.fetch_add(1, std::memory_order_relaxed);
    if (n < std::size(recorded_sizes)) recorded_sizes[n] = size;
  }
  if (armed.load(std::memory_order_relaxed)) {
    const long n = allocations.fetch_add(1, std::memory_order_relaxed) + 1;
    if (n == fail_at.load(std::memory_order_relaxed)) throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace zul {
namespace {

namespace fs = std::filesystem;

// The console and the notices kept in room taken before the run, so that keeping them
// asks for no memory.
class QuietStreams final : public ForwardingStreams {
 public:
  explicit QuietStreams(StandardStreams& below) : ForwardingStreams(below) {
    kept_.reserve(1 << 16);
  }
  bool StandardInputIsTerminal() override { return false; }
  bool StandardOutputIsTerminal() override { return false; }
  void WriteStandardOutput(std::string_view bytes) override { Keep(bytes); }
  void WriteStandardError(std::string_view bytes) override { Keep(bytes); }
  [[nodiscard]] const std::string& kept() const { return kept_; }

 private:
  void Keep(std::string_view bytes) {
    if (kept_.size() + bytes.size() <= kept_.capacity()) kept_.append(bytes);
  }
  std::string kept_;
};

std::map<std::string, std::string> Inputs() {
  std::vector<std::string> lines{"3", "ONE", "TWO", "THREE", "", "T", "S"};
  for (int k = 0; k < 5; ++k) lines.emplace_back("@X07");
  return {{"ZUL.CFG", program_runner::CrLfLines(lines)},
          {"DIR1", "FILE.ZIP    123456\r\nMORE.ZIP    7890\r\n"},
          {"dir2", "IN.ZIP      55\r\n"},              // found in another case
          {"DIR3", "LF.ZIP      1\nLF2.ZIP     2\n"},  // LF line ends: a notice
          {"DIR1.HED", std::string(1500, 'o')},
          {"COUNT", std::string(30, 'c')}};
}

std::map<std::string, std::string> Files(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = program_runner::ReadFile(entry.path().string());
  }
  return files;
}

int Descriptors() {
  const auto handles = fs::directory_iterator("/proc/self/fd");
  return static_cast<int>(std::distance(begin(handles), end(handles)));
}

// What a run tells of its stop, kept without taking memory: the last condition heard, and
// whether it came with a file.
class StopObserver final : public RunObserver {
 public:
  void Stopped(const RunTimeCondition& condition, const StoppedFile* file) override {
    ++heard;
    number = condition.number();
    with_file = file != nullptr;
    allocations_in_call = allocations.load(std::memory_order_relaxed);
  }
  int heard = 0;
  int number = 0;
  bool with_file = false;
  long allocations_in_call = 0;  // counted up to the call
};

// One run in `folder` with the k-th allocation failing (0: none), as the program makes it.
struct Ran {
  int status;
  std::string output;
  long allocations;
  StopObserver stop;
};
Ran RunWithFailingAllocation(const std::string& folder, long k) {
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  Ran ran{};
  {
    PosixPlatform posix;
    QuietStreams streams(posix);
    allocations = 0;
    fail_at = k;
    armed = true;
    ran.status = RunProgram(posix, streams, kZul70, ran.stop);
    armed = false;
    ran.allocations = allocations;
    ran.output = streams.kept();
  }
  fs::current_path(before);
  return ran;
}

bool Allowed(const std::string& name, const std::string& got, const std::string& complete,
             const std::string& old) {
  if (got == complete || got == old) return true;
  // COUNT as a directory before the last left it: two whole lines.
  if (name == "COUNT") {
    return got.empty() || (got.ends_with("\r\n") && got.find("\r\n") + 2 < got.size() &&
                           got.find("\r\n", got.find("\r\n") + 2) + 2 == got.size());
  }
  // A header stopped on its way: its leading whole blocks and nothing else.
  return got.size() % TextFiles::kWriteBlock == 0 && complete.compare(0, got.size(), got) == 0;
}

std::size_t Reports(const std::string& output) {
  std::size_t count = 0;
  for (auto at = output.find(" in module ZUL70    at address "); at != std::string::npos;
       at = output.find(" in module ZUL70    at address ", at + 1)) {
    ++count;
  }
  return count;
}

// What a store into a text asks for, in order: each size, then what the text holds and
// the room in use after it.
struct StoreRecord {
  std::vector<std::size_t> sizes;
  std::string bytes;
  std::size_t used = 0;
  bool operator==(const StoreRecord&) const = default;
};

template <typename Store>
StoreRecord RecordStore(Text& target, Store store, TextSpace& space) {
  recorded = 0;
  recording = true;
  store();
  recording = false;
  StoreRecord record;
  for (std::size_t k = 0; k < recorded && k < std::size(recorded_sizes); ++k) {
    record.sizes.push_back(recorded_sizes[k]);
  }
  record.bytes = std::string(target.view());
  record.used = space.used();
  return record;
}

// Storing a copy of another text asks for the memory that making the copy as a text of its
// own and moving it in would, whatever memory the receiver has: none, a short text's, a
// long text's, or memory kept from a text it no longer holds.
TEST(TextMemory, AStoredCopyAsksForWhatAFreshCopyDoes) {
  enum class Held { kNothing, kShort, kShortCleared, kLong, kLongCleared };
  for (const Held held :
       {Held::kNothing, Held::kShort, Held::kShortCleared, Held::kLong, Held::kLongCleared}) {
    for (const std::size_t length : {0, 1, 15, 16, 29, 30, 31, 40, 100}) {
      SCOPED_TRACE("held " + std::to_string(static_cast<int>(held)) + ", length " +
                   std::to_string(length));
      const auto prepare = [held](Text& target) {
        if (held == Held::kShort || held == Held::kShortCleared) target.Assign("abc");
        if (held == Held::kLong || held == Held::kLongCleared) target.Assign(std::string(50, 'L'));
        if (held == Held::kShortCleared || held == Held::kLongCleared) target.Clear();
      };
      StoreRecord records[2];
      for (const bool stored : {true, false}) {
        TextSpace space(1000);
        ScopedTextSpace scope(space);
        const Text source(std::string(length, 's'));
        Text target;
        prepare(target);
        records[stored ? 0 : 1] = RecordStore(
            target,
            [&] {
              if (stored) {
                target = source;
              } else {
                target = Text(source.view());
              }
            },
            space);
      }
      EXPECT_EQ(records[0].sizes, records[1].sizes);
      EXPECT_EQ(records[0].bytes, records[1].bytes);
      EXPECT_EQ(records[0].used, records[1].used);
    }
  }
}

TEST(AllocationSweep, EachAllocationOfARunFailingInTurn) {
  const std::map<std::string, std::string> old = Inputs();
  program_runner::TempFolder reference;
  for (const auto& [name, bytes] : old) program_runner::WriteFile(reference / name, bytes);
  const Ran faultless = RunWithFailingAllocation(reference.path(), 0);
  ASSERT_EQ(faultless.status, 0) << faultless.output;
  const std::map<std::string, std::string> complete = Files(reference.path());
  ASSERT_GT(faultless.allocations, 10);

  int out_of_memory = 0;
  for (long k = 1; k <= faultless.allocations; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k));
    program_runner::TempFolder folder;
    for (const auto& [name, bytes] : old) program_runner::WriteFile(folder / name, bytes);
    const int descriptors = Descriptors();
    const Ran ran = RunWithFailingAllocation(folder.path(), k);
    EXPECT_EQ(Descriptors(), descriptors) << "every handle given back";
    const std::map<std::string, std::string> files = Files(folder.path());
    if (ran.status == 0) {
      // What failed was something the run does without: its work is whole.
      EXPECT_EQ(ran.stop.heard, 0);
      EXPECT_EQ(Reports(ran.output), 0u) << ran.output;
      for (const auto& [name, bytes] : complete) EXPECT_EQ(files.at(name), bytes) << name;
      continue;
    }
    ++out_of_memory;
    ASSERT_EQ(ran.status, 7) << ran.output;
    // The stop is heard once, with no file, and nothing asked for memory on its way.
    EXPECT_EQ(ran.stop.heard, 1);
    EXPECT_EQ(ran.stop.number, 7);
    EXPECT_FALSE(ran.stop.with_file);
    EXPECT_EQ(ran.stop.allocations_in_call, k) << "an allocation after the one that failed";
    EXPECT_EQ(Reports(ran.output), 1u) << ran.output;
    EXPECT_NE(ran.output.find("\r\nOut of memory in module ZUL70    at address "),
              std::string::npos)
        << ran.output;
    for (const auto& [name, bytes] : files) {
      ASSERT_TRUE(complete.contains(name)) << "a file the run never makes: " << name;
      const auto was = old.find(name);
      EXPECT_TRUE(Allowed(name, bytes, complete.at(name), was == old.end() ? "" : was->second))
          << name << " holds " << bytes.size() << " bytes";
    }
  }
  EXPECT_GT(out_of_memory, faultless.allocations / 2) << "the failures reached the run";
}

}  // namespace
}  // namespace zul
