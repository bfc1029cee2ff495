// A listing's lines counted in one part and in two, split anywhere among arbitrary bytes that
// follow enough plain lines for the listing to be seen through views: the figures, the
// condition and what the notice of LF line ends learns must be the same, byte for byte; and
// the same again in one part by every other scan kernel this processor runs.
// Real files, in a folder of the system's temporary directory, as the program reads them.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

#include "conventions/listing_count.h"
#include "fuzz_support.h"
#include "generator/listing_scan.h"
#include "kernels/scan_kernel.h"
#include "listing_scan_figures.h"
#include "platform/posix/platform.h"

namespace zul::fuzz {
namespace {

using Scanned = ScanFigures;

std::string Described(const Scanned& s) {
  std::string text = std::to_string(s.files) + " files, " + std::to_string(s.thousands) +
                     " thousands, condition " + std::to_string(s.condition);
  if (s.lf_lines) text += ", LF line ends in " + std::to_string(*s.lf_lines) + " lines";
  if (s.wide_sizes != 0) {
    text += ", " + std::to_string(s.wide_sizes) + " sizes past their columns, the first on line " +
            std::to_string(s.first_wide_line) + ": " + Shown(s.first_wide_shown);
  }
  return text;
}

Scanned Scan(const ScanSplit& split) {
  PosixPlatform platform;
  Runtime run(platform, "ZUL70   ", 1 << 20);
  run.files.SetScanSplit(split);
  return ScanDir1(run);
}

// The harness works in a folder of its own, made at the first input: the name rules take a
// listing's name relative to the working folder, and the options libFuzzer reads before it
// (a dictionary, say) may name files relative to the folder it started in.
void EnterFolder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "zul-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) std::abort();
    return pattern;
  }();
  static const bool removed_at_exit = std::atexit([] {
                                        std::error_code ignored;
                                        std::filesystem::remove_all(folder, ignored);
                                      }) == 0;
  (void)removed_at_exit;
}

// Plain entries of no size, enough for the listing to be viewed and for the split to fall
// past the first block its reader takes.
std::string Pad() {
  std::string pad;
  for (int k = 0; pad.size() < 600 * 1024; ++k) {
    std::string line = "F" + std::to_string(k) + ".ZIP";
    line.resize(20, ' ');
    pad += line + "0 01-01-94 a file\r\n";
  }
  return pad;
}

const std::string& PadBytes() {
  static const std::string pad = Pad();
  return pad;
}

}  // namespace
}  // namespace zul::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zul;
  using namespace zul::fuzz;
  EnterFolder();
  FuzzedDataProvider input(data, size);
  const auto split = input.ConsumeIntegral<std::uint16_t>();
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  const std::string& pad = PadBytes();
  {
    std::ofstream out("DIR1", std::ios::binary | std::ios::trunc);
    out.write(pad.data(), static_cast<std::streamsize>(pad.size()));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  const Scanned one = Scan({.smallest = std::numeric_limits<std::int64_t>::max(), .at = -1});
  const auto at = static_cast<std::int64_t>(pad.size() + split % (bytes.size() + 1));
  const Scanned two = Scan({.at = at});
  Check(SameFigures(one, two), [&] {
    return "split at " + std::to_string(split % (bytes.size() + 1)) + " of " + Shown(bytes) +
           ": one part gives " + Described(one) + ", two give " + Described(two);
  });
  const auto kernels = kernels::ProcessorScanKernels();
  const std::string_view widest = kernels::ChosenScanKernel().name;
  for (const kernels::ScanKernel* kernel : kernels) {
    if (kernel->name == widest) continue;
    kernels::UseScanKernel(kernel->name);
    const Scanned other = Scan({.smallest = std::numeric_limits<std::int64_t>::max(), .at = -1});
    kernels::UseScanKernel(widest);
    Check(SameFigures(one, other), [&] {
      return "in one part " + Shown(bytes) + " gives " + Described(one) + " by the " +
             std::string(widest) + " kernel, " + Described(other) + " by the " +
             std::string(kernel->name) + " kernel";
    });
  }
  return 0;
}
