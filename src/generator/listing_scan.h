#pragma once

#include <cstdint>
#include <string_view>

#include "conventions/runtime.h"
#include "conventions/text.h"
#include "conventions/text_file.h"
#include "kernels/scan_kernel.h"

namespace zul {

// What the scan of one listing found: its file entries, and their sizes' total in whole
// thousands of bytes, half a thousand up.
struct ListingFigures {
  double files = 0;
  double thousands = 0;
  // The entries whose size runs past its columns, so that only part of it is counted, and
  // the first of them, for the notice that tells of them.
  std::uint64_t wide_sizes = 0;
  kernels::WideSize first_wide;
};

// What the scan of one listing gives: its figures, and what the notices after the run will
// tell of the listing.
struct ScannedListing {
  TextFiles::FileNotes notes;
  ListingFigures figures;
};

// Opens the listing, counts its file entries, totals their sizes (columns 15 to 21) and
// closes it. The name's room is given back once the listing is open.
[[nodiscard]] ScannedListing ScanListing(Runtime& run, Text name);

}  // namespace zul
