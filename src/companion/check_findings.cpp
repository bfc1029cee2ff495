/*
 * Records what a dry run tells of itself as it goes, and afterwards joins that record with name
 * lookups and with a comparison of the written files against the disk. ConfigurationRead makes
 * three tables of one entry a directory; the calls for a single directory index them by its number
 * less one, so it has to come before them. Findings fills in a copy, and the listener's own record
 * stays as the run left it.
 */
#include "companion/check_findings.h"

#include <algorithm>
#include <string_view>

#include "companion/configuration_warnings.h"
#include "companion/unreached_directory.h"
#include "conventions/date_text.h"
#include "conventions/file_name.h"
#include "conventions/notices.h"
#include "conventions/run_time_condition.h"
#include "generator/configuration.h"
#include "generator/count_formatting.h"

namespace zul {
namespace {

// For a text that is empty or all blanks the search gives npos, which min turns into the text's
// size: the result is then empty, where removing npos characters would be undefined.
std::string WithoutLeadingBlanks(std::string_view text) {
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  return std::string(text);
}

}  // namespace

void CheckListener::ConfigurationLinesRead(const TextTable& lines,
                                           const TextFiles::FileNotes& notes) {
  findings_.line_count = lines.last_slot();
  // Copied now because Stopped is given only the condition and the file, and may have to quote
  // this line. An empty table has no slot 1 to read.
  if (lines.last_slot() >= 1) first_line_ = std::string(lines[1].view());
  configuration_lf_lines_ = notes.lf_lines;
}

void CheckListener::ConfigurationRead(const Configuration& configuration) {
  findings_.configuration_read = true;
  findings_.directory_count = configuration.directory_count;
  findings_.configuration_warnings = ConfigurationWarnings(dry_, configuration);
  // Made apart and kept all at once, so that a want of memory halfway leaves the three tables
  // as they were, of one length.
  const auto count = static_cast<std::size_t>(std::max(configuration.directory_count, 0));
  std::vector<std::pair<std::string, std::string>> names;
  std::vector<DirectoryFindings> directories;
  std::vector<bool> written(count, false);
  names.reserve(count);
  directories.reserve(count);
  for (int i = 1; i <= configuration.directory_count; ++i) {
    names.emplace_back(ListingFileName(configuration, i).view(),
                       HeaderFileName(configuration, i).view());
    DirectoryFindings directory;
    directory.number = i;
    directories.push_back(std::move(directory));
  }
  // Once the configuration is read the run comes to the first directory; each later one is marked
  // by HeaderWritten for the directory before it.
  if (!directories.empty()) directories.front().reached = true;
  names_ = std::move(names);
  findings_.directories = std::move(directories);
  written_ = std::move(written);
}

void CheckListener::ListingScanned(int directory, const TextFiles::FileNotes& notes) {
  const auto index = static_cast<std::size_t>(directory - 1);
  std::vector<std::string>& warnings = findings_.directories[index].warnings;
  if (notes.byte_order_mark) {
    warnings.push_back("starts with a UTF-8 byte-order mark: " + std::string(kListingMarkEffect) +
                       "; remove the mark with " + RemoveMarkCommand(names_[index].first));
  }
  if (notes.lf_lines) warnings.push_back(LfWarning(*notes.lf_lines));
}

void CheckListener::SizesPastColumns(int directory, std::uint64_t count,
                                     const kernels::WideSize& first) {
  findings_.directories[static_cast<std::size_t>(directory - 1)].warnings.push_back(
      WideSizeDescription(count, first));
}

void CheckListener::CountWritten(int directory, const CountTexts& counts) {
  findings_.directories[static_cast<std::size_t>(directory - 1)].counts = CountFigures{
      WithoutLeadingBlanks(counts.files.view()), WithoutLeadingBlanks(counts.kilobytes.view())};
}

void CheckListener::HeaderWritten(int directory) {
  // The number counts from 1, so as an index from 0 it names the next directory. With three
  // directories, header 2 sets written_[1] and marks directories[2] as reached; after header 3 the
  // comparison with the size keeps index 3 from being used.
  const auto index = static_cast<std::size_t>(directory);
  written_[index - 1] = true;
  if (index < findings_.directories.size()) findings_.directories[index].reached = true;
}

void CheckListener::Stopped(const RunTimeCondition& condition, const StoppedFile* file) {
  // Set before the copies below, which take memory themselves, so that StoppedForSystemMemory
  // knows the stop was told even if one of them fails.
  stopped_ = true;
  if (file != nullptr) {
    stopped_name_ = file->name;
    stopped_at_ = FailedFilePlace(file->name, file->disk_path, file->reason);
  } else if (!findings_.configuration_read &&
             (condition.condition() == Condition::kOverflow ||
              condition.condition() == Condition::kSubscriptOutOfRange)) {
    findings_.stop.at = "line 1 of " + std::string(kConfigurationFileName) + ", \"" + first_line_ +
                        "\", the number of directories";
  }
}

CheckFindings CheckListener::Findings(FileSystem& system, int status) const {
  CheckFindings findings = findings_;
  findings.stop.condition = status;
  const std::string date(DateText(dry_).view());
  if (configuration_lf_lines_) {
    // Added here and not in ConfigurationLinesRead, because ConfigurationRead assigns the whole
    // list and would drop it. A run that stops between those two calls still gets the warning this
    // way.
    findings.configuration_warnings.insert(findings.configuration_warnings.begin(),
                                           LfWarning(*configuration_lf_lines_));
  }
  findings.configuration = Look(dry_, kConfigurationFileName);
  findings.count_file = WrittenFileOutcome(dry_, system, Look(dry_, kCountFileName), date);

  int completed = 0;
  for (std::size_t k = 0; k < names_.size(); ++k) {
    DirectoryFindings& directory = findings.directories[k];
    directory.listing = Look(dry_, names_[k].first);
    directory.header = WrittenFileOutcome(dry_, system, Look(dry_, names_[k].second), date);
    if (written_[k]) {
      ++completed;
    } else {
      // The comparison above may have given another outcome, but a header whose writing was not
      // told counts as not written. Its lookup is kept, so the report can still name the file.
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
      // Headers are finished in the order of their directories, so the stop lies in the one after
      // those completed. Of three directories, two completed give 3; three completed give 4, past
      // the count, which the report words as after the last directory.
      findings.stop.directory = completed + 1;
    }
    // The file it stopped at, as the run's own notice tells it.
    if (stopped_name_) findings.stop.at = stopped_at_;
    if (dry_.halted()) {
      findings.stop.halted = dry_.halted();
      // A halt for which Stopped was given no file has no name as the run wrote it, so the full
      // name takes its place.
      findings.stop.halted_name = stopped_name_ ? *stopped_name_ : dry_.halted()->full_name;
    }
  }
  return findings;
}

// The pointer leads into the file that the dry run keeps, so it must not be used once that is
// gone. It is null both for a header not written and for one of which no bytes are kept.
const std::string* HeaderBytes(DryRunFileSystem& dry, const DirectoryFindings& directory) {
  if (directory.header.outcome == WrittenOutcome::kNotWritten) return nullptr;
  const DryRunFileSystem::MemoryFile* kept = dry.Written(directory.header.lookup.full_name);
  return kept == nullptr ? nullptr : &kept->bytes;
}

}  // namespace zul
