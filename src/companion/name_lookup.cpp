/*
 * Expands a name by the name rules, then locates the result through the same platform; a refusal
 * comes back in the result instead of as an exception.
 */
#include "companion/name_lookup.h"

#include <string>
#include <utility>

#include "conventions/file_name.h"
#include "conventions/notices.h"
#include "conventions/run_time_condition.h"

namespace zul {

NameLookup Look(FileSystem& dry, std::string_view name) {
  NameLookup lookup;
  lookup.name = name;
  try {
    lookup.full_name = ExpandFileName(name, dry).full_name;
  } catch (const RunTimeCondition& condition) {
    const FileFailure* failure = condition.file();
    std::string reason = failure != nullptr ? FailureReason(dry, *failure) : std::string();
    // With no file failure, or an empty reason for it, the condition's own text serves.
    lookup.refusal = !reason.empty() ? std::move(reason) : std::string(condition.text());
    lookup.refusal_condition = condition.number();
    return lookup;
  }
  lookup.found = dry.Locate(lookup.full_name);
  return lookup;
}

}  // namespace zul
