/*
 * Asks each built-in kernel once whether this processor runs it, and keeps those that do, in
 * order, with the one chosen. Readers take the chosen kernel, and a choice by name searches the
 * same kept list, so a kernel the processor does not run cannot be chosen.
 */
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "kernels/kernel_tables.h"
#include "kernels/scan_kernel.h"

namespace zul::kernels {
namespace {

// Every kernel built into the program, widest first.
constexpr std::array kBuilt = {
#if defined(__x86_64__) || defined(__i386__)
    &kAvx512Kernel,   &kAvx2Kernel, &kSse2Kernel,
#endif
#if defined(__aarch64__)
    &kNeonKernel,
#endif
    &kPortableKernel,
};

struct ProcessorKernels {
  std::array<const ScanKernel*, kBuilt.size()> kernels{};
  std::size_t count = 0;
  const ScanKernel* chosen = nullptr;
};

// Asked of the processor once, on first use.
ProcessorKernels& FoundProcessorKernels() {
  static ProcessorKernels processor = [] {
    ProcessorKernels found;
    for (const ScanKernel* kernel : kBuilt) {
      if (kernel->runs_on_processor()) found.kernels[found.count++] = kernel;
    }
    // Never null, as the portable kernel ends the list and runs everywhere; kBuilt's order makes
    // the first one found the widest.
    found.chosen = found.kernels[0];
    return found;
  }();
  return processor;
}

}  // namespace

std::span<const ScanKernel* const> ProcessorScanKernels() {
  const ProcessorKernels& processor = FoundProcessorKernels();
  // Only the filled front of the array, without the null entries after it.
  return {processor.kernels.data(), processor.count};
}

const ScanKernel& ChosenScanKernel() { return *FoundProcessorKernels().chosen; }

bool UseScanKernel(std::string_view name) {
  for (const ScanKernel* kernel : ProcessorScanKernels()) {
    if (kernel->name == name) {
      FoundProcessorKernels().chosen = kernel;
      return true;
    }
  }
  return false;
}

}  // namespace zul::kernels
