#pragma once

#include <string_view>

#include "conventions/runtime.h"
#include "conventions/text.h"
#include "generator/listing_scan.h"

namespace zul {

// The scratch file the counts pass through, always in the current folder.
inline constexpr std::string_view kCountFileName = "COUNT";

// The two figures as the header shows them.
struct CountTexts {
  Text files;      // "##,###"
  Text kilobytes;  // "###,###"
};

// Writes the count and the thousands, formatted, to the scratch file "COUNT" and reads them
// back as the texts the header shows.
[[nodiscard]] CountTexts FormatCounts(Runtime& run, const ListingFigures& figures);

}  // namespace zul
