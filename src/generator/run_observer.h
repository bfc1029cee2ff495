#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "conventions/run_time_condition.h"
#include "conventions/runtime.h"
#include "conventions/text.h"
#include "conventions/text_file.h"
#include "kernels/scan_kernel.h"

namespace zul {

struct Configuration;
struct CountTexts;

// What a run tells as it goes, kept apart from the run itself: the run calls these in this
// order and knows nothing of who listens. ZUL70 and ZUL70X listen to nothing; zul check
// learns from them what a dry run did. Every call sees the run's own values, good for the
// call only. `notes`: what the notices after the run will tell of the file just read.
class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // ZUL.CFG was read to its end, every line of it, before anything is taken from them.
  virtual void ConfigurationLinesRead(const TextTable& lines, const TextFiles::FileNotes& notes) {
    (void)lines;
    (void)notes;
  }
  // The configuration as the run took it: its directories and their file names.
  virtual void ConfigurationRead(const Configuration& configuration) { (void)configuration; }
  // Directory i's listing (as ConfigurationRead named it) was read to its end; its figures
  // are heard as CountWritten's texts.
  virtual void ListingScanned(int directory, const TextFiles::FileNotes& notes) {
    (void)directory;
    (void)notes;
  }
  // Directory i's listing has `count` entries whose size runs past columns 15 to 21, `first`
  // the first of them: heard after ListingScanned, and only where there is one.
  virtual void SizesPastColumns(int directory, std::uint64_t count,
                                const kernels::WideSize& first) {
    (void)directory;
    (void)count;
    (void)first;
  }
  // COUNT was written with directory i's figures and read back as these texts.
  virtual void CountWritten(int directory, const CountTexts& counts) {
    (void)directory;
    (void)counts;
  }
  // Directory i's header was written whole and closed.
  virtual void HeaderWritten(int directory) { (void)directory; }
  // The run stopped with the condition, out of memory too: heard once, for every stop, as the
  // run has reported it and before its end. `file` is the file it was raised on, as the
  // notice after the run tells of it, or null. A directory whose header was not written by
  // then is not written at all. Out of memory comes with no file, and a listener that is to
  // hear it takes no memory to do so.
  virtual void Stopped(const RunTimeCondition& condition, const StoppedFile* file) {
    (void)condition;
    (void)file;
  }
};

// The listener of ZUL70 and ZUL70X: it hears nothing.
class SilentObserver final : public RunObserver {};

}  // namespace zul
