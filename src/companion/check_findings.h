#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/dry_run_platform.h"
#include "platform/platform.h"

namespace zul {

// Where a name the run uses leads on disk.
struct NameLookup {
  std::string name;       // as the configuration or the program writes it
  std::string full_name;  // as the name rules expand it; empty when they refuse it
  NameResolution found;   // where the full name leads
  std::string refusal;    // why the name rules refuse the name, when they do
};

// What the run would do to a file it writes, against the file on disk now.
enum class WrittenOutcome {
  kNotWritten,
  kMadeNew,
  kUnchanged,         // byte for byte, the date too
  kUnchangedButDate,  // byte for byte apart from the date of the run
  kChanged,
  kWrittenToDevice,  // the name leads to a device, which gets the bytes
};

struct WrittenFile {
  NameLookup lookup;
  WrittenOutcome outcome = WrittenOutcome::kNotWritten;
};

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

// Reads what the run over `dry` left (its exit status is `status`) beside the files on
// disk, which `system` reads as they are, and looks over the set-up the way the run reads
// it: the configuration and every listing, the whole of them, by the run's own rules.
[[nodiscard]] CheckFindings InspectDryRun(DryRunPlatform& dry, Platform& system, int status);

// The bytes of the header directory n's findings name, as the run would leave them, or
// nothing when it would write none.
[[nodiscard]] const std::string* HeaderBytes(const DryRunPlatform& dry,
                                             const DirectoryFindings& directory);

}  // namespace zul
