#pragma once

// What a scan of the listing DIR1 gives, kept so that a scan in one part and one in two can be
// compared: by the differential test and by the fuzz harness alike.

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "conventions/run_time_condition.h"
#include "generator/listing_scan.h"

namespace zul {

struct ScanFigures {
  double files = 0;
  double thousands = 0;
  int condition = 0;
  std::optional<std::uint64_t> lf_lines;  // what the notice of LF line ends learned
  // What the notice of sizes past their columns learned: how many, the first one's line and
  // size as written.
  std::uint64_t wide_sizes = 0;
  std::uint64_t first_wide_line = 0;
  std::string first_wide_shown;
};

// Compared as stored: a minus zero is not a zero here.
inline bool SameFigures(const ScanFigures& a, const ScanFigures& b) {
  return std::memcmp(&a.files, &b.files, sizeof a.files) == 0 &&
         std::memcmp(&a.thousands, &b.thousands, sizeof a.thousands) == 0 &&
         a.condition == b.condition && a.lf_lines == b.lf_lines && a.wide_sizes == b.wide_sizes &&
         a.first_wide_line == b.first_wide_line && a.first_wide_shown == b.first_wide_shown;
}

// DIR1 in the working folder scanned by `run`, the condition it stopped with kept; every file
// closed after.
inline ScanFigures ScanDir1(Runtime& run) {
  ScanFigures scanned;
  try {
    const ScannedListing listing = ScanListing(run, Text("DIR1"));
    scanned.files = listing.figures.files;
    scanned.thousands = listing.figures.thousands;
    scanned.lf_lines = listing.notes.lf_lines;
    scanned.wide_sizes = listing.figures.wide_sizes;
    scanned.first_wide_line = listing.figures.first_wide.line;
    scanned.first_wide_shown.assign(listing.figures.first_wide.shown,
                                    listing.figures.first_wide.shown_length);
  } catch (const RunTimeCondition& condition) {
    scanned.condition = condition.number();
  }
  run.files.CloseAll();
  return scanned;
}

}  // namespace zul
