// A kernel's table, and its two passes as the table takes them, compiled in its region:
// included last in the region, after the kernel has named its Window, included
// generic/usual_lines.h, and named as EntryWorkHere how it counts a listing's lines
// (EntryWork, or EntryLanesWork over its Lanes).

void FindLinesHere(LineBlock& block, LineSpans& spans) { FindLines<Window>(block, spans); }

void CountEntriesHere(LineBlock& block, EntryTally& tally) {
  CountEntries<Window, EntryWorkHere>(block, tally);
}

// The kernel's table, under its name, with what it needs of the processor.
constexpr ScanKernel Table(std::string_view name, bool (*runs_here)()) {
  return {name, runs_here, FindLinesHere, CountEntriesHere};
}
