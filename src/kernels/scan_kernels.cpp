/*
 * Narrows the built-in kernels to those whose runs_here says yes, and keeps that list and the
 * current choice in one function-local static. Listing, choosing and reading the choice all go
 * through it, so whichever call comes first runs the detection. A later choice changes only the
 * pointer, not the list.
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

struct Here {
  std::array<const ScanKernel*, kBuilt.size()> kernels{};
  std::size_t count = 0;
  const ScanKernel* chosen = nullptr;
};

// Asked of the processor once, on first use.
Here& KernelsHere() {
  static Here here = [] {
    Here found;
    for (const ScanKernel* kernel : kBuilt) {
      if (kernel->runs_here()) found.kernels[found.count++] = kernel;
    }
    // The list keeps kBuilt's order, so slot 0 is the widest; it is never null, as the portable
    // kernel's runs_here always returns true.
    found.chosen = found.kernels[0];
    return found;
  }();
  return here;
}

}  // namespace

std::span<const ScanKernel* const> ScanKernelsHere() {
  const Here& here = KernelsHere();
  return {here.kernels.data(), here.count};
}

const ScanKernel& ChosenScanKernel() { return *KernelsHere().chosen; }

bool UseScanKernel(std::string_view name) {
  for (const ScanKernel* kernel : ScanKernelsHere()) {
    if (kernel->name == name) {
      KernelsHere().chosen = kernel;
      return true;
    }
  }
  return false;
}

}  // namespace zul::kernels
