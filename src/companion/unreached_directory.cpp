#include "companion/unreached_directory.h"

#include <string>
#include <string_view>

#include "conventions/file_conditions.h"
#include "conventions/run_time_condition.h"

namespace zul {
namespace {

// A condition the run would meet further on too, for a directory it does not reach.
std::string AlsoStops(Condition condition, std::string_view reason) {
  const int number = Number(condition);
  std::string text = "the run would stop here too, with " + std::to_string(number) + " \"" +
                     std::string(ConditionText(number)) + "\"";
  if (!reason.empty()) text += " (" + std::string(reason) + ")";
  return text;
}

}  // namespace

// What the run would meet at the listing of a directory it does not reach, from the
// lookup and the probe alone: the listing is not read.
void ProbeListing(FileSystem& dry, DirectoryFindings& directory) {
  const NameLookup& listing = directory.listing;
  if (!listing.refusal.empty()) {
    directory.warnings.push_back(
        AlsoStops(static_cast<Condition>(listing.refusal_condition), listing.refusal));
    return;
  }
  const FileProbe probe = dry.Probe(listing.full_name);
  if (probe.found.error != OsError::kNone) {
    directory.warnings.push_back(
        AlsoStops(RefusedOpenCondition(probe.found.error, Condition::kFileNotFound),
                  dry.Reason(probe.read_code)));
  } else if (probe.read_refusal != OsError::kNone) {
    directory.warnings.push_back(
        AlsoStops(RefusedOpenCondition(probe.read_refusal, Condition::kFileNotFound),
                  dry.Reason(probe.read_code)));
  }
}

// Whether the run could write the header of a directory it does not reach, as the probe
// tells it: nothing is opened.
void ProbeHeader(FileSystem& dry, DirectoryFindings& directory) {
  const NameLookup& header = directory.header.lookup;
  if (header.full_name.empty() ||
      (header.found.error != OsError::kNone && header.found.error != OsError::kFileMissing)) {
    return;
  }
  const FileProbe probe = dry.Probe(header.full_name);
  if (probe.kind == FileKind::kOther) {
    directory.header_warnings.push_back(
        "not a disk file: the run would write to it only if another program reads from it "
        "then, and else stop with 75 \"" +
        std::string(ConditionText(Number(Condition::kPathFileAccessError))) + "\"");
  } else if (probe.write_refusal != OsError::kNone) {
    directory.header_warnings.push_back(
        AlsoStops(RefusedOpenCondition(probe.write_refusal, Condition::kTooManyFiles),
                  dry.Reason(probe.write_code)));
  }
}

}  // namespace zul
