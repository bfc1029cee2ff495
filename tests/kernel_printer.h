#pragma once

#include <ostream>

#include "kernels/scan_kernel.h"

namespace zul::kernels {

// A kernel as a test's name and its messages show it.
inline void PrintTo(const ScanKernel* kernel, std::ostream* out) { *out << kernel->name; }

}  // namespace zul::kernels
