#include "companion/check_findings.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "companion/colour_codes.h"
#include "companion/counted_words.h"
#include "conventions/date_text.h"
#include "conventions/file_conditions.h"
#include "conventions/file_name.h"
#include "conventions/notices.h"
#include "conventions/run_time_condition.h"
#include "generator/configuration.h"
#include "generator/count_formatting.h"
#include "generator/listing_scan.h"
#include "platform/host_names.h"

namespace zul {
namespace {

constexpr std::string_view kConvertHint = "convert it with unix2dos, or sed -i 's/$/\\r/'";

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
    lookup.refusal_condition = condition.number();
    return lookup;
  }
  lookup.found = dry.Locate(lookup.full_name);
  return lookup;
}

bool LeadsToAFile(const NameLookup& lookup) {
  return !lookup.full_name.empty() &&
         (lookup.found.error == OsError::kNone || lookup.found.error == OsError::kFileMissing);
}

// Whether the bytes that differ, first to last, lie within a place where the new bytes
// hold the date of the run.
bool DifferOnlyInDate(std::string_view new_bytes, std::size_t first, std::size_t last,
                      std::string_view date) {
  if (date.empty() || last - first >= date.size()) return false;
  const std::size_t from = last + 1 >= date.size() ? last + 1 - date.size() : 0;
  for (std::size_t at = from; at <= first; ++at) {
    if (new_bytes.substr(at, date.size()) == date) return true;
  }
  return false;
}

// The file on disk against the bytes the run would leave in its place, read a block at a
// time so that a file of any size takes one block of memory: a file of another size is
// changed without a read.
WrittenOutcome CompareWithDisk(Platform& system, const std::string& full_name,
                               std::string_view new_bytes, std::string_view date) {
  const OpenResult opened = system.OpenExisting(full_name, Access::kRead);
  if (opened.error != OsError::kNone) return WrittenOutcome::kChanged;
  bool same_size = opened.size < 0 || static_cast<std::uint64_t>(opened.size) == new_bytes.size();
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t first = kNone;
  std::size_t last = kNone;
  std::size_t at = 0;
  std::array<std::byte, 64 * 1024> block;
  while (same_size) {
    const IoResult read = system.Read(opened.handle, block);
    if (read.error != OsError::kNone || read.count > new_bytes.size() - at) {
      same_size = false;
      break;
    }
    if (read.count == 0) break;
    for (std::size_t k = 0; k < read.count; ++k) {
      if (static_cast<char>(block[k]) != new_bytes[at + k]) {
        if (first == kNone) first = at + k;
        last = at + k;
      }
    }
    at += read.count;
  }
  (void)system.Close(opened.handle);
  if (!same_size || at != new_bytes.size()) return WrittenOutcome::kChanged;
  if (first == kNone) return WrittenOutcome::kUnchanged;
  return DifferOnlyInDate(new_bytes, first, last, date) ? WrittenOutcome::kUnchangedButDate
                                                        : WrittenOutcome::kChanged;
}

WrittenFile Outcome(DryRunPlatform& dry, Platform& system, NameLookup lookup,
                    std::string_view date) {
  WrittenFile file{std::move(lookup), WrittenOutcome::kNotWritten};
  if (!LeadsToAFile(file.lookup)) return file;
  const DryRunPlatform::MemoryFile* kept = dry.Written(file.lookup.full_name);
  if (kept == nullptr) return file;
  if (kept->device) {
    file.outcome = WrittenOutcome::kWrittenToDevice;
  } else if (kept->made) {
    file.outcome = WrittenOutcome::kMadeNew;
  } else {
    file.outcome = CompareWithDisk(system, file.lookup.full_name, kept->bytes, date);
  }
  return file;
}

std::string WithoutLeadingBlanks(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  return std::string(text);
}

struct LineRole {
  int offset;  // from N
  std::string_view role;
};
constexpr LineRole kColourLines[] = {{kFrameColourLine, "the frame colour"},
                                     {kPatternColourLine, "the pattern colour"},
                                     {kTitleColourLine, "the title colour"},
                                     {kValueColourLine, "the value colour"},
                                     {kLabelColourLine, "the label colour"}};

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
    warnings.push_back(
        "line 1, \"" + std::string(first) + "\"" +
        (marked ? " after a UTF-8 byte-order mark" : "") +
        ", gives 0 directories: the run would write no header" +
        (marked ? "; remove the mark with " + RemoveMarkCommand(kConfigurationFileName) : ""));
    return warnings;
  }
  if (lines < n + kLabelColourLine) {
    std::vector<std::string_view> missing;
    const std::pair<int, std::string_view> roles[] = {{n + kListingPathLine, "the path prefix"},
                                                      {n + kTitleLine, "the title"},
                                                      {n + kSubtitleLine, "the subtitle"}};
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
    warnings.push_back(std::string(kConfigurationFileName) + " has " +
                       Plural(static_cast<std::size_t>(lines), "line", "lines") + ", and " +
                       Plural(static_cast<std::size_t>(n), "directory", "directories") + " take " +
                       std::to_string(n + kLabelColourLine) + " (N + 9): " + said +
                       (missing.size() == 1 ? " is" : " are") + " missing, so empty");
  }
  const std::string_view prefix = configuration.listing_path.view();
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/' && prefix.back() != ':') {
    std::string warning = "line " + std::to_string(n + kListingPathLine) + ", the path prefix \"" +
                          std::string(prefix) + "\", ends without a separator: the listings are " +
                          std::string(prefix) + "DIR1 and so on, not files in a folder " +
                          std::string(prefix);
    if (Look(dry, prefix).found.error == OsError::kIsDirectory) {
      warning +=
          ", though there is one: \"" + std::string(prefix) + kHostSeparator + "\" reads from it";
    }
    warnings.push_back(std::move(warning));
  }
  if (const auto utf8 = FirstUtf8TextLine(configuration)) {
    warnings.push_back(Utf8LineDescription(utf8->line, utf8->role));
  }
  if (n + kTitleLine <= lines && configuration.title.empty()) {
    warnings.push_back("line " + std::to_string(n + kTitleLine) + ", the title, is empty");
  }
  for (const auto& colour : kColourLines) {
    const int line = n + colour.offset;
    if (line > lines) continue;
    const std::string_view code = configuration.Line(line).view();
    if (code.empty()) {
      warnings.push_back("line " + std::to_string(line) + ", " + std::string(colour.role) +
                         ", is empty: the header keeps blanks where its code would go");
    } else if (!ColourCodeAttribute(code)) {
      warnings.push_back("line " + std::to_string(line) + ", " + std::string(colour.role) + ", \"" +
                         std::string(code.substr(0, 4)) +
                         "\", is not a colour code (@X and two upper-case hexadecimal digits): "
                         "a display shows it as text");
    }
  }
  return warnings;
}

std::string LfWarning(std::uint64_t lines) {
  return "LF line ends: only CR ends a line here, so it was read as " +
         Plural(lines, "line", "lines") + "; " + std::string(kConvertHint);
}

// A condition the run would meet further on too, for a directory it does not reach.
std::string AlsoStops(Condition condition, std::string_view reason) {
  const int number = Number(condition);
  std::string text = "the run would stop here too, with " + std::to_string(number) + " \"" +
                     std::string(ConditionText(number)) + "\"";
  if (!reason.empty()) text += " (" + std::string(reason) + ")";
  return text;
}

// What the run would meet at the listing of a directory it does not reach, from the
// lookup and the probe alone: the listing is not read.
void ProbeListing(Platform& dry, DirectoryFindings& directory) {
  const NameLookup& listing = directory.listing;
  if (!listing.refusal.empty()) {
    directory.warnings.push_back(
        AlsoStops(static_cast<Condition>(listing.refusal_condition), listing.refusal));
    return;
  }
  const FileProbe probe = dry.Probe(listing.full_name);
  if (probe.found.error != OsError::kNone) {
    directory.warnings.push_back(AlsoStops(
        RefusedOpenCondition(probe.found.error, Condition::kFileNotFound), probe.read_reason));
  } else if (probe.read_refusal != OsError::kNone) {
    directory.warnings.push_back(AlsoStops(
        RefusedOpenCondition(probe.read_refusal, Condition::kFileNotFound), probe.read_reason));
  }
}

// Whether the run could write the header of a directory it does not reach, as the probe
// tells it: nothing is opened.
void ProbeHeader(Platform& dry, DirectoryFindings& directory) {
  const NameLookup& header = directory.header.lookup;
  if (header.full_name.empty() || header.found.error != OsError::kNone) return;
  const FileProbe probe = dry.Probe(header.full_name);
  if (probe.kind == FileKind::kOther) {
    directory.header_warnings.push_back(
        "not a disk file: the run would write to it only if another program reads from it "
        "then, and else stop with 75 \"" +
        std::string(ConditionText(Number(Condition::kPathFileAccessError))) + "\"");
  } else if (probe.write_refusal != OsError::kNone) {
    directory.header_warnings.push_back(AlsoStops(
        RefusedOpenCondition(probe.write_refusal, Condition::kTooManyFiles), probe.write_reason));
  }
}

}  // namespace

void CheckListener::ConfigurationLinesRead(const TextTable& lines,
                                           const TextFiles::FileNotes& notes) {
  findings_.line_count = lines.last_slot();
  if (lines.last_slot() >= 1) first_line_ = std::string(lines[1].view());
  configuration_lf_lines_ = notes.lf_lines;
}

void CheckListener::ConfigurationRead(const Configuration& configuration) {
  findings_.configuration_read = true;
  findings_.directory_count = configuration.directory_count;
  findings_.configuration_warnings = ConfigurationWarnings(dry_, configuration);
  for (int i = 1; i <= configuration.directory_count; ++i) {
    names_.emplace_back(ListingFileName(configuration, i).view(),
                        HeaderFileName(configuration, i).view());
    DirectoryFindings directory;
    directory.number = i;
    findings_.directories.push_back(std::move(directory));
  }
  written_.assign(names_.size(), false);
  if (!findings_.directories.empty()) findings_.directories.front().reached = true;
}

void CheckListener::ListingScanned(int directory, const ListingFigures& figures,
                                   const TextFiles::FileNotes& notes) {
  const auto index = static_cast<std::size_t>(directory - 1);
  std::vector<std::string>& warnings = findings_.directories[index].warnings;
  if (notes.byte_order_mark) {
    warnings.push_back("starts with a UTF-8 byte-order mark: " + std::string(kListingMarkEffect) +
                       "; remove the mark with " + RemoveMarkCommand(names_[index].first));
  }
  if (notes.lf_lines) warnings.push_back(LfWarning(*notes.lf_lines));
  if (figures.wide_sizes > 0) {
    warnings.push_back(WideSizeDescription(figures.wide_sizes, figures.first_wide));
  }
}

void CheckListener::CountWritten(int directory, const CountTexts& counts) {
  findings_.directories[static_cast<std::size_t>(directory - 1)].counts = CountFigures{
      WithoutLeadingBlanks(counts.files.view()), WithoutLeadingBlanks(counts.kilobytes.view())};
}

void CheckListener::HeaderWritten(int directory, bool) {
  const auto index = static_cast<std::size_t>(directory);
  written_[index - 1] = true;
  if (index < findings_.directories.size()) findings_.directories[index].reached = true;
}

void CheckListener::Stopped(const RunTimeCondition& condition) {
  if (condition.file() != nullptr) {
    stopped_on_ = *condition.file();
  } else if (!findings_.configuration_read &&
             (condition.condition() == Condition::kOverflow ||
              condition.condition() == Condition::kSubscriptOutOfRange)) {
    findings_.stop.at = "line 1 of " + std::string(kConfigurationFileName) + ", \"" + first_line_ +
                        "\", the number of directories";
  }
}

CheckFindings CheckListener::Findings(Platform& system, int status) {
  CheckFindings findings = std::move(findings_);
  findings.stop.condition = status;
  const std::string date(DateText(dry_).view());
  if (configuration_lf_lines_) {
    findings.configuration_warnings.insert(findings.configuration_warnings.begin(),
                                           LfWarning(*configuration_lf_lines_));
  }
  findings.configuration = Look(dry_, kConfigurationFileName);
  findings.count_file = Outcome(dry_, system, Look(dry_, kCountFileName), date);

  int completed = 0;
  for (std::size_t k = 0; k < names_.size(); ++k) {
    DirectoryFindings& directory = findings.directories[k];
    directory.listing = Look(dry_, names_[k].first);
    directory.header = Outcome(dry_, system, Look(dry_, names_[k].second), date);
    if (written_[k]) {
      ++completed;
    } else {
      directory.header.outcome = WrittenOutcome::kNotWritten;
    }
    if (!directory.reached) {
      ProbeListing(dry_, directory);
      ProbeHeader(dry_, directory);
    }
  }

  if (status != 0) {
    if (!findings.configuration_read) {
      findings.stop.directory = 0;
    } else {
      findings.stop.directory = completed + 1;
    }
    // The run's own notice of the file it stopped at, the last it gives, without the
    // program's name.
    const std::string head = std::string(kCheckedProgram) + ": ";
    if (stopped_on_ && !dry_.notices().empty() && dry_.notices().back().starts_with(head)) {
      std::string_view notice = dry_.notices().back();
      notice.remove_prefix(head.size());
      if (notice.ends_with('\n')) notice.remove_suffix(1);
      findings.stop.at = std::string(notice);
    }
    if (dry_.halted()) {
      findings.stop.halted = dry_.halted();
      findings.stop.halted_name = stopped_on_ ? stopped_on_->name : dry_.halted()->full_name;
    }
  }
  return findings;
}

const std::string* HeaderBytes(DryRunPlatform& dry, const DirectoryFindings& directory) {
  if (directory.header.outcome == WrittenOutcome::kNotWritten) return nullptr;
  const DryRunPlatform::MemoryFile* kept = dry.Written(directory.header.lookup.full_name);
  return kept == nullptr ? nullptr : &kept->bytes;
}

}  // namespace zul
