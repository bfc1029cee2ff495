// A kernel's table, and its two passes as the table takes them, compiled in its region:
// included last in the region, after the kernel has named its Window, included
// generic/usual_lines.h, and named as KernelEntryWork how it counts a listing's lines
// (EntryWork, or EntryLanesWork over its Lanes).

void KernelFindLines(LineBlock& block, LineSpans& spans) { FindLines<Window>(block, spans); }

void KernelCountEntries(LineBlock& block, EntryTally& tally) {
  CountEntries<Window, KernelEntryWork>(block, tally);
}

// The kernel's table, under its name, with what it needs of the processor.
constexpr ScanKernel Table(std::string_view name, bool (*runs_on_processor)()) {
  return {name, runs_on_processor, KernelFindLines, KernelCountEntries};
}
