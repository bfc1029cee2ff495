/*
 * Turns the findings of a check into the text of its report: the configuration, a block for each
 * directory, the count file and a closing summary. CheckReport adds these in order to one Report,
 * which holds the text and knows whether colour is wanted. Where and Written word the files, and
 * Stop adds the line on the run's end in the block where it happened. File names and warnings pass
 * through ShownText, and colour sequences are put in by Paint alone.
 */
#include "companion/check_report.h"

#include "companion/counted_words.h"
#include "companion/standard_error.h"
#include "companion/terminal_rendering.h"
#include "conventions/run_time_condition.h"
#include "generator/configuration.h"

namespace zul {
namespace {

// Select-graphic-rendition parameters of the words the report colours.
constexpr std::string_view kGreen = "32";
constexpr std::string_view kYellow = "33";
constexpr std::string_view kBoldRed = "1;31";

class Report {
 public:
  explicit Report(bool colour) : colour_(colour) {}

  // An empty rendition gives the plain words even when colour is on, so a caller can pass the
  // result of OutcomeRendition without asking. With colour, each painted piece ends in a reset, so
  // nothing after it is coloured.
  [[nodiscard]] std::string Paint(std::string_view words, std::string_view rendition) const {
    if (!colour_ || rendition.empty()) return std::string(words);
    return "\x1b[" + std::string(rendition) + "m" + std::string(words) +
           std::string(kResetRendition);
  }

  void Line(std::string_view text) {
    text_ += text;
    text_ += '\n';
  }
  // An indented line of a block: its label in a column of its own.
  void Item(std::string_view label, std::string_view rendition, std::string_view text) {
    std::string padded(label);
    // The blanks are worked out from the bare label, since colour sequences take bytes but no
    // column: "stops" has 5 letters and gets 4 blanks, painted or not. A label may have at most 9
    // characters; a longer one would be cut here, and the substr below would then throw.
    padded.resize(9, ' ');
    Line("  " + Paint(label, rendition) + padded.substr(label.size()) + std::string(text));
  }
  void Warnings(const std::vector<std::string>& warnings) {
    for (const auto& warning : warnings) Item("warning", kYellow, ShownText(warning));
  }

  // Moves the text out, so it has to be the last call on a report.
  [[nodiscard]] std::string Take() { return std::move(text_); }

 private:
  bool colour_;
  std::string text_;
};

// The name, and the file it leads to or why it leads to none. `to_write`: the run writes
// the file, so that one missing is one it would make.
std::string Where(const NameLookup& lookup, bool to_write) {
  const std::string name = ShownText(lookup.name);
  // A refused name leads to no file, so the reason stands in place of the lookup's result, which
  // is not looked at.
  if (!lookup.refusal.empty()) return name + ": " + ShownText(lookup.refusal);
  const std::string host = ShownText(lookup.found.host_path);
  switch (lookup.found.error) {
    case OsError::kNone:
      return name + " (" + host + ")";
    case OsError::kIsDirectory:
      return name + " (" + host + "): a folder, not a file";
    case OsError::kFileMissing:
      if (to_write) return name + " (" + host + ")";
      // In a folder that could not be read only the spelling as written was tried, so the sentence
      // below about any case of the letters would claim too much.
      if (lookup.found.code == kUnreadFolder) {
        return name +
               ": not there as written, and its folder may not be read, so other "
               "spellings of the name could not be looked for (it would be " +
               host + ")";
      }
      return name + ": no such file in any case of its letters (it would be " + host + ")";
    case OsError::kPathMissing:
      if (host.empty()) return name + ": its path leads nowhere";
      return name + ": a folder of its path is not there (it leads as far as " + host + ")";
    case OsError::kAccessDenied:
      return name + ": a folder of its path may not be searched (" + host + ")";
    default:
      return name + ": cannot be looked up" + (host.empty() ? "" : " (" + host + ")");
  }
}

// The outcomes that are not listed, such as unchanged or not written, get an empty rendition,
// which Paint leaves as plain words.
std::string_view OutcomeRendition(WrittenOutcome outcome) {
  switch (outcome) {
    case WrittenOutcome::kMadeNew:
      return kGreen;
    case WrittenOutcome::kChanged:
    case WrittenOutcome::kWrittenToDevice:
      return kYellow;
    default:
      return {};
  }
}

// A missing file counts, since the run would make it at the place the lookup gives. After a
// refusal or any other error there is no such place, and Written then leaves the outcome out.
bool LeadsToAFile(const NameLookup& lookup) {
  return lookup.refusal.empty() &&
         (lookup.found.error == OsError::kNone || lookup.found.error == OsError::kFileMissing);
}

// A file the run writes, and what the run would do to it.
std::string Written(const Report& report, const WrittenFile& file, bool said) {
  std::string text = Where(file.lookup, true);
  // For a directory that was not reached `said` is false: the line tells where the header would
  // go, without an outcome the run never came to.
  if (said && LeadsToAFile(file.lookup)) {
    text += ": " + report.Paint(OutcomeWords(file.outcome), OutcomeRendition(file.outcome));
  }
  return text;
}

std::string_view KindWords(FileKind kind) {
  switch (kind) {
    case FileKind::kCharacterDevice:
      return "a device";
    default:
      return "a FIFO or other file that is not a disk file";
  }
}

void Stop(Report& report, const RunStop& stop) {
  // A halt is the check's own doing and not an end of the run, so it is told as unknown, and the
  // condition's number is not shown.
  if (stop.halted) {
    const DryRunFileSystem::Halt& halt = *stop.halted;
    std::string text = ShownText(stop.halted_name) + " (" + ShownText(halt.host_path) + ") is " +
                       std::string(KindWords(halt.kind)) + ": ";
    text += halt.access == Access::kRead
                ? "the run reads it until it ends, whenever that is"
                : "the run writes to it if another program reads from it then, and else stops "
                  "with 75 \"" +
                      std::string(ConditionText(75)) + "\"";
    report.Item("unknown", kYellow,
                text + "; the check reads no such file and foresees nothing after it");
    return;
  }
  std::string text =
      std::to_string(stop.condition) + " \"" + std::string(ConditionText(stop.condition)) + "\"";
  if (!stop.at.empty()) text += " at " + ShownText(stop.at);
  report.Item("stops", kBoldRed, text);
}

// "1 made new, 2 changed": the headers the run would write, by what it would do to them.
std::string HeaderTally(const CheckFindings& findings) {
  // The tally follows this order and not that of the directories. kNotWritten is left out, as it
  // is from the count in Summary, so the figures add up to the number of headers given in front of
  // them.
  constexpr WrittenOutcome kOrder[] = {
      WrittenOutcome::kMadeNew, WrittenOutcome::kChanged, WrittenOutcome::kUnchangedButDate,
      WrittenOutcome::kUnchanged, WrittenOutcome::kWrittenToDevice};
  std::string tally;
  for (const WrittenOutcome outcome : kOrder) {
    std::size_t count = 0;
    for (const auto& directory : findings.directories) {
      if (directory.header.outcome == outcome) ++count;
    }
    if (count == 0) continue;
    if (!tally.empty()) tally += ", ";
    tally += std::to_string(count) + " " + std::string(OutcomeWords(outcome));
  }
  return tally;
}

std::string Summary(const Report& report, const CheckFindings& findings) {
  const RunStop& stop = findings.stop;
  std::size_t written = 0;
  for (const auto& directory : findings.directories) {
    if (directory.header.outcome != WrittenOutcome::kNotWritten) ++written;
  }
  // Asked before the condition, because a dry run cut short at such a file shows neither a normal
  // end nor a stop of the run's own.
  if (stop.halted) {
    return report.Paint("The check foresees the run only this far", kYellow) +
           ": what it does from there on depends on a file that is not a disk file.";
  }
  if (stop.condition == 0) {
    if (written == 0)
      return report.Paint("The run would end normally", kGreen) + ", writing no header.";
    return report.Paint("The run would end normally", kGreen) + ", writing " +
           Plural(written, "header", "headers") + ": " + HeaderTally(findings) + ".";
  }
  std::string where;
  // With three directories, 0 is the reading of the configuration, 1 to 3 are the directories
  // themselves, and 4 means that all three headers were written and the run stopped later.
  if (stop.directory == 0) {
    where = "in reading " + std::string(kConfigurationFileName);
  } else if (stop.directory <= findings.directory_count) {
    where = "in directory " + std::to_string(stop.directory);
  } else {
    where = "after the last directory";
  }
  std::string text = report.Paint("The run would stop", kBoldRed) + " " + where + " with " +
                     std::to_string(stop.condition) + " \"" +
                     std::string(ConditionText(stop.condition)) + "\"";
  // Until the configuration is read the number of directories is not known, and "0 of 0 headers"
  // would tell nothing.
  if (findings.configuration_read) {
    text += ", having written " + std::to_string(written) + " of " +
            Plural(static_cast<std::size_t>(findings.directory_count), "header", "headers");
  }
  return text + ".";
}

}  // namespace

std::string_view OutcomeWords(WrittenOutcome outcome) {
  switch (outcome) {
    case WrittenOutcome::kNotWritten:
      return "not written";
    case WrittenOutcome::kMadeNew:
      return "made new";
    case WrittenOutcome::kUnchanged:
      return "unchanged";
    case WrittenOutcome::kUnchangedButDate:
      return "unchanged apart from its date";
    case WrittenOutcome::kChanged:
      return "changed";
    case WrittenOutcome::kWrittenToDevice:
      return "written to a device";
  }
  // Reached only by a value that is none of the outcomes above; it gives empty words.
  return {};
}

std::string CheckReport(const CheckFindings& findings, std::string_view folder, bool colour) {
  Report report(colour);
  const RunStop& stop = findings.stop;
  report.Line("Dry run of " + std::string(kCheckedProgram) + " in " + ShownText(folder));
  std::string configuration = Where(findings.configuration, false);
  // The two counts are left out when the run stopped in reading the configuration, since the
  // number of directories was then never learnt.
  if (findings.configuration_read) {
    configuration +=
        ": " + Plural(static_cast<std::size_t>(findings.line_count), "line", "lines") + ", " +
        Plural(static_cast<std::size_t>(findings.directory_count), "directory", "directories");
  }
  report.Line(configuration);
  report.Warnings(findings.configuration_warnings);
  // The stop's directory number picks one of three places for its line: here for 0, in the loop
  // below for a directory's own number, and under the count file for a number past the last
  // directory.
  if (stop.condition != 0 && stop.directory == 0) Stop(report, stop);

  for (const auto& directory : findings.directories) {
    report.Line("");
    // Past a halt the run might well go on, so a directory there is "not foreseen"; past a stop of
    // the run's own it is "not reached". With a halt in directory 2, directory 3 gets the first
    // wording.
    const bool past_halt = stop.halted && directory.number > stop.directory;
    report.Line("Directory " + std::to_string(directory.number) +
                (directory.reached ? ""
                 : past_halt       ? ", not foreseen"
                                   : ", not reached"));
    report.Item("listing", {}, Where(directory.listing, false));
    report.Warnings(directory.warnings);
    // The counts are there only if the run came to write them, so a directory where it stopped
    // earlier has no such line.
    if (directory.counts) {
      report.Item("counts", {},
                  "Files " + ShownText(directory.counts->files) + ", K-Bytes " +
                      ShownText(directory.counts->kilobytes));
    }
    report.Item("header", {}, Written(report, directory.header, directory.reached));
    report.Warnings(directory.header_warnings);
    if (stop.condition != 0 && stop.directory == directory.number) Stop(report, stop);
  }

  // The count file is named only when the configuration was read; otherwise just the blank line
  // before the summary is added.
  if (findings.configuration_read) {
    report.Line("");
    report.Line(Written(report, findings.count_file, true));
    if (stop.condition != 0 && stop.directory > findings.directory_count) Stop(report, stop);
  } else {
    report.Line("");
  }
  report.Line(Summary(report, findings));
  // The check opens nothing for writing: what only such an opening meets is not foreseen.
  report.Line(
      "Not foreseen, as the check opens nothing for writing: a lock another program holds, a "
      "folder with no room for a new file, a full disk.");
  return report.Take();
}

}  // namespace zul
