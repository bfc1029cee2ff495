#pragma once

#include <string_view>

#include "conventions/runtime.h"
#include "conventions/text.h"

namespace zul {

// What the scan of one listing found: its file entries, and their sizes' total in whole
// thousands of bytes, half a thousand up.
struct ListingFigures {
  double files = 0;
  double thousands = 0;
};

// Opens the listing, counts its file entries, totals their sizes (columns 15 to 21) and
// closes it. The name's room is given back once the listing is open.
[[nodiscard]] ListingFigures ScanListing(Runtime& run, Text name);

}  // namespace zul
