#include "companion/check_findings.h"

#include <algorithm>
#include <string_view>

#include "conventions/date_text.h"
#include "conventions/file_conditions.h"
#include "conventions/file_name.h"
#include "conventions/notices.h"
#include "conventions/run_time_condition.h"
#include "conventions/runtime.h"
#include "generator/configuration.h"
#include "generator/program.h"
#include "generator/program_variant.h"

namespace zul {
namespace {

constexpr int kScanFile = 1;
constexpr std::string_view kConfigName = "ZUL.CFG";
constexpr std::string_view kCountName = "COUNT";
constexpr std::string_view kConvertHint = "convert it with unix2dos, or sed -i 's/$/\\r/'";

std::string Plural(int count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// Where a name leads, as the run would expand it and look it up: through `dry`, so that a
// file the run made in memory is found.
NameLookup Look(Platform& dry, std::string_view name) {
  NameLookup lookup;
  lookup.name = name;
  try {
    lookup.full_name = ExpandFileName(name, dry).full_name;
  } catch (const RunTimeCondition& condition) {
    const FileFailure* failure = condition.file();
    lookup.refusal = failure != nullptr && !failure->reason.empty() ? failure->reason
                                                                    : std::string(condition.text());
    return lookup;
  }
  lookup.found = dry.Locate(lookup.full_name);
  return lookup;
}

bool LeadsToAFile(const NameLookup& lookup) {
  return !lookup.full_name.empty() &&
         (lookup.found.error == OsError::kNone || lookup.found.error == OsError::kFileMissing);
}

// Reads the name's file on disk whole, or nothing when it cannot be read.
std::optional<std::string> DiskBytes(Platform& system, const std::string& full_name) {
  const OpenResult opened = system.OpenExisting(full_name, Access::kRead);
  if (opened.error != OsError::kNone) return std::nullopt;
  std::string bytes;
  std::byte chunk[64 * 1024];
  bool whole = true;
  while (true) {
    const IoResult read = system.Read(opened.handle, chunk);
    if (read.error != OsError::kNone) whole = false;
    if (read.error != OsError::kNone || read.count == 0) break;
    bytes.append(reinterpret_cast<const char*>(chunk), read.count);
  }
  (void)system.Close(opened.handle);
  if (!whole) return std::nullopt;
  return bytes;
}

// Whether the two differ only where the new one holds the date of the run.
bool DifferOnlyInDate(std::string_view old_bytes, std::string_view new_bytes,
                      std::string_view date) {
  if (old_bytes.size() != new_bytes.size() || date.empty()) return false;
  std::size_t first = 0;
  while (first < new_bytes.size() && old_bytes[first] == new_bytes[first]) ++first;
  std::size_t last = new_bytes.size() - 1;
  while (last > first && old_bytes[last] == new_bytes[last]) --last;
  if (last - first >= date.size()) return false;
  const std::size_t from = last + 1 >= date.size() ? last + 1 - date.size() : 0;
  for (std::size_t at = from; at <= first; ++at) {
    if (new_bytes.substr(at, date.size()) == date) return true;
  }
  return false;
}

WrittenFile Outcome(DryRunPlatform& dry, Platform& system, NameLookup lookup,
                    std::string_view date) {
  WrittenFile file{std::move(lookup), WrittenOutcome::kNotWritten};
  if (!LeadsToAFile(file.lookup)) return file;
  const DryRunPlatform::MemoryFile* kept = dry.Written(file.lookup.found.host_path);
  if (kept == nullptr) return file;
  if (kept->device) {
    file.outcome = WrittenOutcome::kWrittenToDevice;
  } else if (kept->made) {
    file.outcome = WrittenOutcome::kMadeNew;
  } else {
    const auto before = DiskBytes(system, file.lookup.full_name);
    if (before && *before == kept->bytes) {
      file.outcome = WrittenOutcome::kUnchanged;
    } else if (before && DifferOnlyInDate(*before, kept->bytes, date)) {
      file.outcome = WrittenOutcome::kUnchangedButDate;
    } else {
      file.outcome = WrittenOutcome::kChanged;
    }
  }
  return file;
}

// The texts COUNT holds, each line without its blanks in front.
CountFigures Figures(std::string_view count) {
  const auto line = [&count]() {
    const std::size_t end = std::min(count.find("\r\n"), count.size());
    std::string_view text = count.substr(0, end);
    count.remove_prefix(std::min(end + 2, count.size()));
    text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
    return std::string(text);
  };
  CountFigures figures;
  figures.files = line();
  figures.kilobytes = line();
  return figures;
}

// The name's file on disk, as the run's notices show it: nothing for a file that is simply
// missing, whose name says all there is.
std::string DiskPath(const NameLookup& lookup) {
  if (lookup.full_name.empty() || lookup.found.error == OsError::kFileMissing) return {};
  return lookup.found.host_path;
}

// The file the run's notice of its failure names, without the program's name ("DIR3: No
// such file or directory"), when the last notice is that of one of the candidates.
std::optional<std::string> StopNotice(const DryRunPlatform& dry,
                                      const std::vector<const NameLookup*>& candidates) {
  if (dry.notices().empty()) return std::nullopt;
  std::string_view last = dry.notices().back();
  for (const NameLookup* candidate : candidates) {
    std::string head = FailedFileNotice(kCheckedProgram, candidate->name, DiskPath(*candidate), "");
    head.pop_back();  // its line end
    if (last.starts_with(head)) {
      last.remove_prefix(kCheckedProgram.size() + 2);
      if (last.ends_with('\n')) last.remove_suffix(1);
      return std::string(last);
    }
  }
  return std::nullopt;
}

struct LineRole {
  int offset;  // from N
  std::string_view role;
};
constexpr LineRole kColourLines[] = {{5, "the frame colour"},
                                     {6, "the pattern colour"},
                                     {7, "the title colour"},
                                     {8, "the value colour"},
                                     {9, "the label colour"}};

bool IsColourCode(std::string_view code) {
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  return code.size() >= 4 && code.starts_with("@X") && hex(code[2]) && hex(code[3]);
}

// What in the configuration the run takes without complaint but a user most likely did not
// mean.
std::vector<std::string> ConfigurationWarnings(Platform& dry, const Configuration& configuration) {
  std::vector<std::string> warnings;
  const int n = configuration.directory_count;
  const int lines = configuration.lines.last_slot();
  if (n == 0) {
    std::string_view first = configuration.Line(1).view();
    // An editor's byte-order mark hides the number from the run.
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    const bool marked = first.starts_with(kMark);
    if (marked) first.remove_prefix(kMark.size());
    warnings.push_back("line 1, \"" + std::string(first) + "\"" +
                       (marked ? " after a UTF-8 byte-order mark" : "") +
                       ", gives 0 directories: the run would write no header" +
                       (marked ? "; save ZUL.CFG without the mark" : ""));
    return warnings;
  }
  if (lines < n + 9) {
    std::vector<std::string_view> missing;
    const std::pair<int, std::string_view> roles[] = {
        {n + 2, "the path prefix"}, {n + 3, "the title"}, {n + 4, "the subtitle"}};
    for (const auto& [line, role] : roles) {
      if (line > lines) missing.push_back(role);
    }
    for (const auto& colour : kColourLines) {
      if (n + colour.offset > lines) missing.push_back(colour.role);
    }
    std::string said;
    for (std::size_t k = 0; k < missing.size(); ++k) {
      if (k > 0) said += k + 1 == missing.size() ? " and " : ", ";
      said += missing[k];
    }
    warnings.push_back("ZUL.CFG has " + Plural(lines, "line", "lines") + ", and " +
                       Plural(n, "directory", "directories") + " take " + std::to_string(n + 9) +
                       " (N + 9): " + said + (missing.size() == 1 ? " is" : " are") +
                       " missing, so empty");
  }
  const std::string_view prefix = configuration.listing_path.view();
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/' && prefix.back() != ':') {
    std::string warning = "line " + std::to_string(n + 2) + ", the path prefix \"" +
                          std::string(prefix) + "\", ends without a separator: the listings are " +
                          std::string(prefix) + "DIR1 and so on, not files in a folder " +
                          std::string(prefix);
    if (Look(dry, prefix).found.error == OsError::kIsDirectory) {
      warning += ", though there is one: \"" + std::string(prefix) + "\\\" reads from it";
    }
    warnings.push_back(std::move(warning));
  }
  if (n + 3 <= lines && configuration.title.empty()) {
    warnings.push_back("line " + std::to_string(n + 3) + ", the title, is empty");
  }
  for (const auto& colour : kColourLines) {
    const int line = n + colour.offset;
    if (line > lines) continue;
    const std::string_view code = configuration.Line(line).view();
    if (code.empty()) {
      warnings.push_back("line " + std::to_string(line) + ", " + std::string(colour.role) +
                         ", is empty: the header keeps blanks where its code would go");
    } else if (!IsColourCode(code)) {
      warnings.push_back("line " + std::to_string(line) + ", " + std::string(colour.role) + ", \"" +
                         std::string(code.substr(0, 4)) +
                         "\", is not a colour code (@X and two upper-case hexadecimal digits): "
                         "a display shows it as text");
    }
  }
  return warnings;
}

std::string LfWarning(const TextFiles::LfFile& file) {
  return "LF line ends: only CR ends a line here, so it was read as " +
         Plural(static_cast<int>(file.lines), "line", "lines") + "; " + std::string(kConvertHint);
}

// The LF warning for the file the run names so, if it has LF line ends.
void WarnOfLfLineEnds(const TextFiles& files, std::string_view name,
                      std::vector<std::string>& warnings) {
  for (const auto& file : files.lf_files()) {
    if (file.name == name) warnings.insert(warnings.begin(), LfWarning(file));
  }
}

// The warning for a listing the run names so, if it starts with a byte-order mark.
void WarnOfMarkedListing(const TextFiles& files, std::string_view name,
                         std::vector<std::string>& warnings) {
  for (const auto& file : files.noted_files()) {
    if (file.name == name && file.byte_order_mark) {
      warnings.insert(warnings.begin(),
                      "starts with a UTF-8 byte-order mark: its first line counts as a file "
                      "entry, its size read three columns early; save it without the mark");
    }
  }
}

// A condition the run would meet further on too, for a directory it does not reach.
std::string AlsoStops(const RunTimeCondition& condition, std::string_view reason) {
  std::string text = "the run would stop here too, with " + std::to_string(condition.number()) +
                     " \"" + std::string(condition.text()) + "\"";
  if (!reason.empty()) text += " (" + std::string(reason) + ")";
  return text;
}

// Reads the listing to its end as the run reads it, for the rules the run keeps while it
// reads: its line ends and, in a directory the run does not reach, what would stop it.
void ScanListingFile(Runtime& run, DirectoryFindings& directory) {
  if (directory.listing.found.error != OsError::kNone) return;
  try {
    run.files.OpenForReading(kScanFile, directory.listing.name);
    run.files.ForEachLine(kScanFile, [](std::string_view) {});
  } catch (const RunTimeCondition& condition) {
    const FileFailure* failure = condition.file();
    if (!directory.reached) {
      directory.warnings.push_back(AlsoStops(condition, failure ? failure->reason : ""));
    }
  }
  run.files.CloseAll();
  WarnOfLfLineEnds(run.files, directory.listing.name, directory.warnings);
  WarnOfMarkedListing(run.files, directory.listing.name, directory.warnings);
}

// Whether the run could write the header of a directory it does not reach: the system is
// asked to open it for writing, and it is closed again unwritten.
void ProbeHeader(Platform& system, DirectoryFindings& directory) {
  const NameLookup& header = directory.header.lookup;
  if (directory.reached || header.full_name.empty() || header.found.error != OsError::kNone) {
    return;
  }
  const OpenResult opened = system.OpenExisting(header.full_name, Access::kWrite);
  if (opened.error == OsError::kNone) {
    (void)system.Close(opened.handle);
    return;
  }
  const RunTimeCondition condition(RefusedOpenCondition(opened.error, Condition::kTooManyFiles), 0,
                                   0);
  directory.header_warnings.push_back(AlsoStops(condition, system.LastErrorText()));
}

// Line 1 of the configuration, for a count the run cannot take.
std::string FirstLine(Runtime& run) {
  try {
    run.files.OpenForReading(kScanFile, kConfigName);
    std::string line;
    if (!run.files.AtEnd(kScanFile)) line = std::string(run.files.ReadLine(kScanFile).view());
    run.files.CloseAll();
    return line;
  } catch (const RunTimeCondition&) {
    run.files.CloseAll();
    return {};
  }
}

}  // namespace

const std::string* HeaderBytes(const DryRunPlatform& dry, const DirectoryFindings& directory) {
  if (directory.header.outcome == WrittenOutcome::kNotWritten) return nullptr;
  const DryRunPlatform::MemoryFile* kept = dry.Written(directory.header.lookup.found.host_path);
  return kept == nullptr ? nullptr : &kept->bytes;
}

CheckFindings InspectDryRun(DryRunPlatform& dry, Platform& system, int status) {
  CheckFindings findings;
  findings.stop.condition = status;
  // A run's own room and file rules for reading what the run read; it writes nothing.
  Runtime run(dry, kZul70.module_name, kProgramTextSpace);
  const std::string date(DateText(dry).view());

  findings.configuration = Look(dry, kConfigName);
  std::vector<std::pair<std::string, std::string>> names;  // listing and header
  try {
    const Configuration configuration = LoadConfiguration(run);
    findings.configuration_read = true;
    findings.line_count = configuration.lines.last_slot();
    findings.directory_count = configuration.directory_count;
    findings.configuration_warnings = ConfigurationWarnings(dry, configuration);
    for (int i = 1; i <= configuration.directory_count; ++i) {
      names.emplace_back(ListingFileName(configuration, i).view(),
                         HeaderFileName(configuration, i).view());
    }
  } catch (const RunTimeCondition& condition) {
    run.files.CloseAll();
    if (condition.condition() == Condition::kOverflow ||
        condition.condition() == Condition::kSubscriptOutOfRange) {
      findings.stop.at = "line 1 of ZUL.CFG, \"" + FirstLine(run) + "\", the number of directories";
    }
  }
  WarnOfLfLineEnds(run.files, kConfigName, findings.configuration_warnings);

  findings.count_file = Outcome(dry, system, Look(dry, kCountName), date);
  std::vector<std::string> counts;  // what COUNT held each time the run closed it
  for (const auto& closed : dry.closed_files()) {
    if (LeadsToAFile(findings.count_file.lookup) &&
        closed.host_path == findings.count_file.lookup.found.host_path) {
      counts.push_back(closed.bytes);
    }
  }

  // The run makes the headers in order: the first it did not close is where it stopped.
  int completed = 0;
  for (const auto& [listing, header] : names) {
    DirectoryFindings directory;
    directory.number = static_cast<int>(findings.directories.size()) + 1;
    directory.reached = completed + 1 == directory.number;
    directory.listing = Look(dry, listing);
    ScanListingFile(run, directory);
    directory.header = Outcome(dry, system, Look(dry, header), date);
    ProbeHeader(system, directory);
    if (directory.reached && directory.number <= static_cast<int>(counts.size())) {
      directory.counts = Figures(counts[static_cast<std::size_t>(directory.number - 1)]);
    }
    const bool made =
        directory.reached && LeadsToAFile(directory.header.lookup) &&
        std::any_of(dry.closed_files().begin(), dry.closed_files().end(),
                    [&](const DryRunPlatform::ClosedFile& file) {
                      return file.host_path == directory.header.lookup.found.host_path;
                    });
    if (made) {
      ++completed;
    } else {
      directory.header.outcome = WrittenOutcome::kNotWritten;
    }
    findings.directories.push_back(std::move(directory));
  }

  if (status != 0) {
    std::vector<const NameLookup*> candidates;
    if (!findings.configuration_read) {
      findings.stop.directory = 0;
      candidates = {&findings.configuration};
    } else if (completed < findings.directory_count) {
      findings.stop.directory = completed + 1;
      const DirectoryFindings& at = findings.directories[static_cast<std::size_t>(completed)];
      candidates = {&at.listing, &findings.count_file.lookup, &at.header.lookup};
    } else {
      findings.stop.directory = findings.directory_count + 1;
      candidates.push_back(&findings.count_file.lookup);
      for (const auto& directory : findings.directories) {
        candidates.push_back(&directory.header.lookup);
      }
    }
    if (auto notice = StopNotice(dry, candidates)) findings.stop.at = std::move(*notice);
  }
  return findings;
}

}  // namespace zul
