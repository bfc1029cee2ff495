#pragma once

#include "kernels/scan_kernel.h"

namespace zul::kernels {

// Each kernel's table, from the file built for its instruction set. A kernel for another
// instruction set is one more file, its table here and in the list of scan_kernels.cpp.
extern const ScanKernel kPortableKernel;
#if defined(__x86_64__) || defined(__i386__)
extern const ScanKernel kSse2Kernel;
extern const ScanKernel kAvx2Kernel;
extern const ScanKernel kAvx512Kernel;
#endif
#if defined(__aarch64__)
extern const ScanKernel kNeonKernel;
#endif

}  // namespace zul::kernels
