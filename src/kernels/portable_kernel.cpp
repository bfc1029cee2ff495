// The kernel every processor runs, with the portable window.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/kernel_tables.h"
#include "kernels/listing_line.h"
#include "kernels/portable_window.h"
#include "kernels/scan_kernel.h"

namespace zul::kernels::portable {
// Being true everywhere, this keeps the list of kernels found from ever being empty.
static bool RunsOnProcessor() { return true; }
}  // namespace zul::kernels::portable

// With no ZUL_KERNEL_TARGET beside it, the region opens only the namespace, and the code keeps the
// baseline's instructions.
#define ZUL_KERNEL portable
#include "kernels/target_region_begin.h"

using Window = PortableWindow;
#include "kernels/generic/usual_lines.h"
using KernelEntryWork = EntryWork<Window>;
#include "kernels/generic/kernel_table.h"
#include "kernels/target_region_end.h"

constinit const zul::kernels::ScanKernel zul::kernels::kPortableKernel =
    portable::Table("portable", portable::RunsOnProcessor);
