#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "companion/name_lookup.h"
#include "companion/written_outcome.h"
#include "generator/run_observer.h"
#include "platform/dry_run_file_system.h"
#include "platform/platform.h"

namespace zul {

// The figures the run would show in a header, as it formats them, without the blanks in
// front.
struct CountFigures {
  std::string files;
  std::string kilobytes;
};

struct DirectoryFindings {
  int number = 0;
  bool reached = false;  // the run would come to it
  NameLookup listing;
  std::optional<CountFigures> counts;
  WrittenFile header;
  std::vector<std::string> warnings;         // of the listing
  std::vector<std::string> header_warnings;  // of the header
};

// Where the run would end.
struct RunStop {
  int condition = 0;  // 0: it would end normally
  // Where it would stop: in reading the configuration (0), in a directory (its number), or
  // after the last one (past the directories' count).
  int directory = 0;
  // The file it would stop at, as the run's own notice names it ("DIR3: No such file or
  // directory"), or a word on where, when the condition is not raised on a file.
  std::string at;
  // The check stopped the run here instead, at a file that is not a disk file (a FIFO, a
  // device), which it neither reads nor writes: what the run does from there on depends on
  // what that file gives or takes, and is not foreseen.
  std::optional<DryRunFileSystem::Halt> halted;
  std::string halted_name;  // the file's name as the run wrote it
};

// What a dry run of ZUL70 in the current folder would do, and what in the set-up looks
// wrong.
struct CheckFindings {
  NameLookup configuration;
  bool configuration_read = false;
  int line_count = 0;
  int directory_count = 0;
  std::vector<std::string> configuration_warnings;
  std::vector<DirectoryFindings> directories;
  WrittenFile count_file;
  RunStop stop;
};

// The module name of the program the check runs, as ZUL70's notices begin with it.
inline constexpr std::string_view kCheckedProgram = "ZUL70";

// Listens to a dry run over `dry` as it goes, and then tells what it did beside the files
// on disk. It reads nothing the run does not reach: a directory past the run's stop is
// looked at through name lookups and the system's probe alone.
class CheckListener final : public RunObserver {
 public:
  explicit CheckListener(DryRunFileSystem& dry) : dry_(dry) {}

  void ConfigurationLinesRead(const TextTable& lines, const TextFiles::FileNotes& notes) override;
  void ConfigurationRead(const Configuration& configuration) override;
  void ListingScanned(int directory, const TextFiles::FileNotes& notes) override;
  void SizesPastColumns(int directory, std::uint64_t count,
                        const kernels::WideSize& first) override;
  void CountWritten(int directory, const CountTexts& counts) override;
  void HeaderWritten(int directory) override;
  // Takes no memory for a stop out of memory, which comes with no file.
  void Stopped(const RunTimeCondition& condition, const StoppedFile* file) override;
  // Whether a run that ended with 7, "Out of memory", may have ended so for want of the
  // system's memory, which in a dry run is zul's own: unheard, or met on a file (its buffer, a
  // view of it, a folder's reading). The 7 that is the run's own, the directory tables too
  // large for the text space, is met on no file; the one of a refused allocation spends the
  // memory reserve, which the check asks about too.
  [[nodiscard]] bool StoppedForSystemMemory() const { return !stopped_ || stopped_name_; }

  // What the run, ended with exit status `status`, would do, with the files it writes held
  // against the disk's, which `system` reads as they are, a block at a time. It may be asked
  // any number of times once the run has ended: each call looks at the disk anew.
  [[nodiscard]] CheckFindings Findings(FileSystem& system, int status) const;

 private:
  DryRunFileSystem& dry_;
  CheckFindings findings_;
  std::string first_line_;  // of ZUL.CFG, for a count the run cannot take
  std::optional<std::uint64_t> configuration_lf_lines_;
  std::vector<std::pair<std::string, std::string>> names_;  // each listing and header
  std::vector<bool> written_;                               // each header
  // The file the run stopped at, if it was raised on one: its name as the run wrote it, and
  // where the run stopped, as its notice tells it.
  std::optional<std::string> stopped_name_;
  std::string stopped_at_;
  bool stopped_ = false;  // the run told of its stop
};

// The bytes of the header directory n's findings name, as the run would leave them, or
// nothing when it would write none.
[[nodiscard]] const std::string* HeaderBytes(DryRunFileSystem& dry,
                                             const DirectoryFindings& directory);

}  // namespace zul
