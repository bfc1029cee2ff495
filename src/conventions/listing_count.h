#pragma once

#include <cstdint>

#include "conventions/line_reader.h"
#include "conventions/running_sum.h"
#include "kernels/scan_kernel.h"
#include "platform/platform.h"

namespace zul {

// When a listing's lines are counted in two parts at once, each on a processor of its own.
struct ScanSplit {
  // Listings smaller than this are counted in one part: below it, the second thread and its
  // mapping cost about what they save.
  std::int64_t smallest = std::int64_t{16} * 1024 * 1024;
  // Where the listing is split, for tests: the later part starts at the first line that
  // starts for certain from this byte on, whatever the listing's size and the processors.
  // -1: near the middle, where it pays.
  std::int64_t at = -1;
};

// Counts a listing's lines from the reader's position to the end of its data into `tally`,
// whose other entries add to `bytes`, as LineReader::CountEntries counts them.
//
// Where the listing is seen through views, is large enough and the program may run on two
// processors, the lines from a line start near the middle on are counted at the same time
// on a second thread, through views of their own. Only a line start that no byte before it
// can move is taken: a CR that no LF comes just before ends a line, whatever came before.
// The later part's figures are added only where the earlier part's data reached its start
// and adding them gives exactly what counting its lines in order gives: the count always,
// the sizes where every one of them is a whole number and every partial total stays where a
// double holds it exactly. Anything else (a size of another kind, a condition, a file that
// shrank) has the later part read again, in order, after the earlier one, so that the
// figures, the line ends and the conditions are those of one part. Without a second thread
// the listing is counted in one part.
void CountListingLines(FileSystem& platform, Handle handle, LineReader& reader,
                       kernels::EntryTally& tally, RunningSum& bytes, const ScanSplit& split);

}  // namespace zul
