#pragma once

#include "conventions/runtime.h"
#include "conventions/text.h"
#include "generator/listing_scan.h"

namespace zul {

// The two figures as the header shows them.
struct CountTexts {
  Text files;      // "##,###"
  Text kilobytes;  // "###,###"
};

// Writes the count and the thousands, formatted, to the scratch file "COUNT" and reads them
// back as the texts the header shows.
[[nodiscard]] CountTexts FormatCounts(Runtime& run, const ListingFigures& figures);

}  // namespace zul
