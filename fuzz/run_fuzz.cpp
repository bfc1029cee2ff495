// Whole runs of both programs over an arbitrary configuration and listings in the in-memory
// machine, with a fault on one call of the run and a terminal of any size. Whatever the
// files hold, a run ends with every file closed, an exit status that is 0 or a condition's
// number with its one report line, header files that are whole, and the two programs
// differing only where the last header row ends and in the module name.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/run_time_condition.h"
#include "fake_platform.h"
#include "fault_platform.h"
#include "fuzz_support.h"
#include "generator/program.h"
#include "generator/program_variant.h"

namespace zul::fuzz {
namespace {

// Splits the input into ZUL.CFG and the listings DIR1, DIR2, ...
constexpr std::string_view kFileMark = "\xFE\xFE";
constexpr std::size_t kMostListings = 12;

struct Setup {
  std::vector<std::string> files;  // ZUL.CFG first, then the listings
  int fail_call = 0;               // 0: no fault
  OsError fault = OsError::kNone;
  bool terminal = false;
  TerminalSize size;
  std::size_t disk_limit = 0;  // 0: no limit
  std::size_t text_space = kProgramTextSpace;
};

struct Result {
  int status = 0;
  std::string output;
  std::map<std::string, std::string> files;
  int open_handles = 0;
};

Result Run(const Setup& setup, const ProgramVariant& variant) {
  FakePlatform fake;
  fake.AddFile("ZUL.CFG", setup.files[0]);
  for (std::size_t n = 1; n < setup.files.size(); ++n) {
    // The listings are both in the working folder and in a folder of their own, so that a
    // configured path prefix can find them too.
    fake.AddFile("DIR" + std::to_string(n), setup.files[n]);
    fake.AddFile("C:\\LISTS\\DIR" + std::to_string(n), setup.files[n]);
  }
  FaultPlatform faults(fake);
  if (setup.fail_call != 0) {
    faults.FailFrom(setup.fail_call, setup.fault, FaultPlatform::Persistence::kOnce);
  }
  if (setup.disk_limit != 0) {
    std::size_t used = 0;
    for (const auto& [name, bytes] : fake.Files()) used += bytes.size();
    fake.LimitDisk(used + setup.disk_limit);
  }
  fake.SetTerminal(setup.terminal, setup.terminal, setup.size);
  Result r;
  r.status = RunProgram(faults, fake, variant, setup.text_space);
  r.output = fake.Output();
  r.files = fake.Files();
  r.open_handles = fake.OpenHandles();
  return r;
}

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// The report line: CR LF, the text, the module, the address in upper-case hex, CR LF.
bool HoldsReport(std::string_view output, int status, std::string_view module) {
  const std::string head = "\r\n" + std::string(ConditionText(status)) + " in module " +
                           std::string(module) + " at address ";
  for (std::size_t at = output.find(head); at != std::string_view::npos;
       at = output.find(head, at + 1)) {
    const std::string_view address = output.substr(at + head.size(), 11);
    if (address.size() == 11 && address[4] == ':' && address.substr(9) == "\r\n") {
      bool hex = true;
      for (std::size_t k = 0; k < 9; ++k) hex = hex && (k == 4 || IsHex(address[k]));
      if (hex) return true;
    }
  }
  return false;
}

// A header file as the layout makes it: seven rows of fixed lengths, CR LF between them.
bool IsWholeHeader(std::string_view bytes, bool end_last_row) {
  constexpr std::size_t kRowLengths[] = {82, 102, 94, 106, 94, 130, 82};
  std::size_t at = 0;
  for (std::size_t row = 0; row < 7; ++row) {
    at += kRowLengths[row];
    if (at > bytes.size()) return false;
    if (row < 6 || end_last_row) {
      if (bytes.substr(at, 2) != "\r\n") return false;
      at += 2;
    }
  }
  return at == bytes.size();
}

void CheckRun(const Setup& setup, const Result& r, const ProgramVariant& variant,
              const std::string& shown) {
  const std::string where = shown + " with " + std::string(variant.module_name);
  Check(r.open_handles == 0, where + ": files are left open");
  Check(r.status == 0 || ConditionText(r.status) != "Unprintable error",
        where + ": exit status " + std::to_string(r.status));
  // On a terminal the screen wraps the report at its width; redirected, it is one line.
  if (r.status != 0 && !setup.terminal) {
    Check(HoldsReport(r.output, r.status, variant.module_name),
          where + ": no report line for condition " + std::to_string(r.status) + " in " +
              Shown(r.output));
  } else if (r.status == 0) {
    Check(r.output.find(" in module ") == std::string::npos,
          where + ": a report after a normal end: " + Shown(r.output));
  }
  // Every header file is whole, but for the one a failure may have cut short.
  int cut_short = 0;
  for (const auto& [name, bytes] : r.files) {
    if (!EndsWith(name, ".HED")) continue;
    if (!IsWholeHeader(bytes, variant.end_last_row)) ++cut_short;
  }
  Check(cut_short == 0 || (r.status != 0 && cut_short == 1),
        where + ": " + std::to_string(cut_short) + " header files are not whole");
  // The scratch file holds two formatted numbers, each a line of its own.
  if (const auto count = r.files.find("C:\\WORK\\COUNT"); count != r.files.end() && r.status == 0) {
    const std::string& bytes = count->second;
    const std::size_t first_end = bytes.find("\r\n");
    Check(first_end != std::string::npos && first_end >= 6 && EndsWith(bytes, "\r\n") &&
              bytes.size() - first_end - 4 >= 7 &&
              bytes.find("\r\n", first_end + 2) == bytes.size() - 2,
          where + ": the scratch file is " + Shown(bytes));
  }
  if (!setup.terminal && r.status == 0) {
    // One progress line for each header made.
    std::size_t progress = 0;
    for (std::size_t at = r.output.find("Creating & Updating  "); at != std::string::npos;
         at = r.output.find("Creating & Updating  ", at + 1)) {
      ++progress;
    }
    std::size_t headers = 0;
    for (const auto& [name, bytes] : r.files) headers += EndsWith(name, ".HED") ? 1 : 0;
    Check(progress >= headers, where + ": fewer progress lines than header files");
  }
}

std::string Replace(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace
}  // namespace zul::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zul::fuzz;
  FuzzedDataProvider in(data, size);
  Setup setup;
  if (in.ConsumeBool()) {
    setup.fail_call = in.ConsumeIntegralInRange(1, 80);
    setup.fault = zul::kEveryOsError[in.ConsumeIntegralInRange<std::size_t>(
        0, std::size(zul::kEveryOsError) - 1)];
  }
  if (in.ConsumeIntegralInRange(0, 7) == 0) {
    setup.disk_limit = in.ConsumeIntegralInRange<std::size_t>(1, 3000);
  }
  if (in.ConsumeIntegralInRange(0, 3) == 0) {
    // Little room for texts, so that 14 and 7 can come from any text the run makes.
    setup.text_space = in.ConsumeIntegralInRange<std::size_t>(0, 6000);
  }
  setup.terminal = in.ConsumeIntegralInRange(0, 3) == 0;
  setup.size = {in.ConsumeIntegralInRange(1, 300), in.ConsumeIntegralInRange(1, 100)};
  const std::string rest = in.ConsumeRemainingBytesAsString();
  std::size_t start = 0;
  while (setup.files.size() <= kMostListings) {
    const std::size_t mark = rest.find(kFileMark, start);
    setup.files.push_back(rest.substr(start, mark == std::string::npos ? mark : mark - start));
    if (mark == std::string::npos) break;
    start = mark + kFileMark.size();
  }

  std::string shown = "a run over ZUL.CFG " + Shown(setup.files[0]);
  for (std::size_t n = 1; n < setup.files.size(); ++n) {
    shown += ", DIR" + std::to_string(n) + " " + Shown(setup.files[n]);
  }
  if (setup.fail_call != 0) {
    shown += ", call " + std::to_string(setup.fail_call) + " failing with error " +
             std::to_string(static_cast<int>(setup.fault));
  }
  if (setup.disk_limit != 0) shown += ", " + std::to_string(setup.disk_limit) + " bytes free";
  if (setup.text_space != zul::kProgramTextSpace) {
    shown += ", a text space of " + std::to_string(setup.text_space) + " bytes";
  }
  if (setup.terminal) {
    shown += ", on a terminal of " + std::to_string(setup.size.columns) + "x" +
             std::to_string(setup.size.rows);
  }

  const Result plain = Run(setup, zul::kZul70);
  CheckRun(setup, plain, zul::kZul70, shown);
  const Result ended = Run(setup, zul::kZul70X);
  CheckRun(setup, ended, zul::kZul70X, shown);

  // The two programs differ in the end of the last header row and in the module name only;
  // on a nearly full disk the two more bytes of each header may also make the difference.
  if (setup.disk_limit != 0) return 0;
  Check(plain.status == ended.status, shown + ": exit status " + std::to_string(plain.status) +
                                          " against " + std::to_string(ended.status));
  // On a terminal the screen's wrapping may break a module name, with a line end or, in a
  // text area of one row, with its blanking; both break in the same places.
  const auto unbroken = [](const std::string& output) {
    return Replace(Replace(output, "\r\n", ""), "\x1b[H\x1b[2J", "");
  };
  Check(
      Replace(unbroken(plain.output), "ZUL70   ", "ZUL70X  ") == unbroken(ended.output),
      shown + ": the consoles differ: " + Shown(plain.output) + " against " + Shown(ended.output));
  Check(plain.files.size() == ended.files.size(), shown + ": the programs leave different files");
  for (const auto& [name, bytes] : plain.files) {
    const auto other = ended.files.find(name);
    Check(other != ended.files.end(), shown + ": only ZUL70 leaves " + name);
    if (EndsWith(name, ".HED") && IsWholeHeader(bytes, false)) {
      Check(other->second == bytes + "\r\n", shown + ": the headers " + name + " differ");
    } else if (!EndsWith(name, ".HED")) {
      Check(other->second == bytes, shown + ": the files " + name + " differ");
    }
  }
  return 0;
}
