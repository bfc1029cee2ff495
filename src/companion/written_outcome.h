#pragma once

#include <string_view>

#include "companion/name_lookup.h"
#include "platform/dry_run_file_system.h"
#include "platform/platform.h"

namespace zul {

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

// What the run left, in the dry run's memory, of the file the lookup names, held against the
// file on disk now, which `system` reads as it is. `date` is the run's date as its files
// write it, which alone may differ in a file left as it was.
[[nodiscard]] WrittenFile WrittenFileOutcome(DryRunFileSystem& dry, FileSystem& system,
                                             NameLookup lookup, std::string_view date);

}  // namespace zul
