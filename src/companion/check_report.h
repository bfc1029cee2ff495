#pragma once

#include <string>
#include <string_view>

#include "companion/check_findings.h"

namespace zul {

// The findings of a dry run as the check tells them: what the configuration gives, one block
// per directory (the listing and the file it leads to, the figures counted, the header and
// what the run would do to it, where the run would stop), the COUNT file, and a last line
// that sums up. `colour`: the words that matter in the 16 ANSI colours, for a terminal.
[[nodiscard]] std::string CheckReport(const CheckFindings& findings, std::string_view folder,
                                      bool colour);

// What the run would do to a file it writes, as the report says it.
[[nodiscard]] std::string_view OutcomeWords(WrittenOutcome outcome);

}  // namespace zul
