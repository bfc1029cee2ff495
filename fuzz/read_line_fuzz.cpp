// ReadLine and AtEnd over arbitrary bytes, handed over by the system in blocks of random
// sizes, judged by a reader of the line rules that sees the file as one string: the block
// boundaries must never show in the lines.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "conventions/text_file.h"
#include "fake_platform.h"
#include "fuzz_support.h"
#include "platform/forwarding_file_system.h"

namespace zul::fuzz {
namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kLf = 0x0A;
constexpr unsigned char kNul = 0x00;
constexpr unsigned char kCtrlZ = 0x1A;

// A small generator of the run's choices, so that one input always makes the same run.
class Choices {
 public:
  explicit Choices(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {  // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }

 private:
  std::uint64_t state_;
};

// The fake machine, but every read hands over at most the next block size of the run:
// short reads of one byte, of a few, across the 512-byte blocks of the disk.
class ShortReads final : public ForwardingFileSystem {
 public:
  ShortReads(FakePlatform& inner, Choices& choices, bool device)
      : ForwardingFileSystem(inner), choices_(choices), device_(device) {}

  IoResult Read(Handle handle, std::span<std::byte> into) override {
    std::size_t block = 0;
    switch (choices_.Below(4)) {
      case 0:
        block = 1 + choices_.Below(3);
        break;
      case 1:
        block = 510 + choices_.Below(5);
        break;
      default:
        block = 1 + choices_.Below(700);
    }
    return target().Read(handle, into.first(std::min(into.size(), block)));
  }
  OpenResult OpenExisting(std::string_view full_name, Access access) override {
    OpenResult opened = target().OpenExisting(full_name, access);
    opened.device = device_;
    return opened;
  }

 private:
  Choices& choices_;
  bool device_;
};

// The line rules over the whole file at once. A character device has no end of data but
// the end of its bytes: a Ctrl-Z from it is an ordinary byte.
class ReferenceReader {
 public:
  ReferenceReader(std::string_view bytes, bool device) : bytes_(bytes), device_(device) {}

  bool AtEnd() {
    unsigned char byte = 0;
    if (!TakeByte(byte)) return true;
    --position_;
    return false;
  }

  // The line, or the condition it raises.
  std::string ReadLine(int& condition) {
    condition = 0;
    std::string line;
    unsigned char byte = 0;
    if (!TakeByte(byte)) {
      condition = 62;
      return line;
    }
    std::optional<unsigned char> before;
    while (true) {
      if (byte == kCr && before != kLf) {
        unsigned char next = 0;
        if (TakeByte(next) && next != kLf) --position_;
        return line;
      }
      if (byte != kNul) {
        if (line.size() + 1 >= 32767) {
          condition = 5;
          return line;
        }
        line.push_back(static_cast<char>(byte));
      }
      before = byte;
      if (!TakeByte(byte)) return line;
    }
  }

 private:
  bool TakeByte(unsigned char& byte) {
    if (!more_data_ || position_ == bytes_.size()) {
      more_data_ = false;
      return false;
    }
    byte = static_cast<unsigned char>(bytes_[position_]);
    if (byte == kCtrlZ && !device_) {
      more_data_ = false;
      return false;
    }
    ++position_;
    return true;
  }

  std::string_view bytes_;
  bool device_;
  std::size_t position_ = 0;
  bool more_data_ = true;
};

// What the visitor throws to break a run of lines off.
struct BreakOff {};

}  // namespace
}  // namespace zul::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zul::fuzz;
  FuzzedDataProvider in(data, size);
  const auto seed = in.ConsumeIntegral<std::uint64_t>();
  const bool long_lines = in.ConsumeIntegralInRange(0, 31) == 0;
  const bool device = in.ConsumeIntegralInRange(0, 7) == 0;
  std::string bytes = in.ConsumeRemainingBytesAsString();
  if (long_lines && !bytes.empty()) {
    // Repeated past the longest line a text can hold, so that the limit is reached too.
    while (bytes.size() < 33000) bytes += std::string(bytes);
  }

  Choices choices(seed);
  zul::FakePlatform fake;
  fake.AddFile("DATA", bytes);
  ShortReads platform(fake, choices, device);
  zul::TextFiles files(platform);
  files.OpenForReading(1, "DATA");
  ReferenceReader reference(bytes, device);

  auto where = [&](int line_number) {
    return "the file " + Shown(bytes.substr(0, 200)) +
           (bytes.size() > 200 ? "... (" + std::to_string(bytes.size()) + " bytes)" : "") +
           ", line " + std::to_string(line_number);
  };
  // A repeated file of short lines adds nothing after its first few hundred.
  for (int line_number = 1; line_number <= 1000; ++line_number) {
    // Mostly the end test before each read, as the generator does; sometimes twice, and
    // sometimes none, as the scratch file is read back.
    const std::size_t tests = choices.Below(8) == 0 ? 0 : 1 + (choices.Below(6) == 0 ? 1 : 0);
    for (std::size_t t = 0; t < tests; ++t) {
      const bool at_end = files.AtEnd(1);
      Check(at_end == reference.AtEnd(), [&] {
        return where(line_number) + ": AtEnd is " + (at_end ? "true" : "false") +
               " against the rules";
      });
      if (at_end && choices.Below(4) != 0) {
        files.CloseFile(1);
        return 0;
      }
    }
    if (choices.Below(4) == 0) {
      // A run of lines through ForEachLine, broken off by the visitor after a few of them,
      // after which the reading goes on from the next line.
      const std::size_t run_length = 1 + choices.Below(40);
      std::size_t handed = 0;
      bool returned = false;
      int raised = 0;
      try {
        raised = ConditionOf([&] {
          files.ForEachLine(1, [&](std::string_view line) {
            Check(!reference.AtEnd(), [&] {
              return where(line_number) + ": ForEachLine handed " + Shown(line) + " past the end";
            });
            int expected_condition = 0;
            const std::string expected = reference.ReadLine(expected_condition);
            Check(expected_condition == 0 && line == expected, [&] {
              return where(line_number) + ": ForEachLine handed " + Shown(line) + ", expected " +
                     Shown(expected) + " or condition " + std::to_string(expected_condition);
            });
            ++line_number;
            if (++handed == run_length) throw BreakOff{};
          });
          returned = true;
        });
      } catch (const BreakOff&) {
        continue;
      }
      if (returned) {
        Check(reference.AtEnd(), [&] { return where(line_number) + ": ForEachLine ended early"; });
        files.CloseFile(1);
        return 0;
      }
      int expected_condition = 0;
      if (!reference.AtEnd()) (void)reference.ReadLine(expected_condition);
      Check(raised == expected_condition, [&] {
        return where(line_number) + ": ForEachLine raised " + std::to_string(raised) +
               ", expected " + std::to_string(expected_condition);
      });
      break;
    }
    int expected_condition = 0;
    const std::string expected = reference.ReadLine(expected_condition);
    std::string line;
    const int condition = ConditionOf([&] { line = std::string(files.ReadLine(1).view()); });
    Check(condition == expected_condition, [&] {
      return where(line_number) + ": ReadLine raised " + std::to_string(condition) + ", expected " +
             std::to_string(expected_condition);
    });
    if (condition != 0) break;  // the run would end here
    Check(line == expected, [&] {
      return where(line_number) + ": read " + Shown(line) + ", expected " + Shown(expected);
    });
  }
  files.CloseFile(1);
  return 0;
}
