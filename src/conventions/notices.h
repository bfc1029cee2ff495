#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "conventions/run_time_condition.h"
#include "kernels/scan_kernel.h"
#include "platform/platform.h"

namespace zul {

// The notices that tell a user, on standard error once a run has ended, what the run's own
// output cannot: each is one line that begins with the program's name and a colon. `name` is
// a file's name as the configuration or the program wrote it, `disk_path` the file it was
// found to be on disk ("" where the lookup found none).

// A file read as lines whose line ends are LF alone (see HasLfLineEnds).
[[nodiscard]] std::string LfLineEndsNotice(std::string_view program, std::string_view name,
                                           std::string_view disk_path, std::uint64_t lines);

// A file read as lines that starts with a UTF-8 byte-order mark. `effect` is what the mark
// does to the file's first line, as the program reads that file.
[[nodiscard]] std::string ByteOrderMarkNotice(std::string_view program, std::string_view name,
                                              std::string_view disk_path, std::string_view effect);

// What the mark does to the first line of the configuration and of a listing. The mark's
// bytes are the start of the line whatever the line is, so a listing's first line is an
// entry even where it starts with a blank or "%", and its size columns are three to the left
// of the ones an editor shows.
inline constexpr std::string_view kConfigurationMarkEffect = "its line 1 gives 0 directories";
inline constexpr std::string_view kListingMarkEffect =
    "its first line counts as a file entry whatever it starts with, and its size is read "
    "from what shows as columns 12 to 18";

// The command that removes the mark from the file the program named `name`, run in the
// folder the program ran in.
[[nodiscard]] std::string RemoveMarkCommand(std::string_view name);

// A listing with `count` file entries whose size runs past columns 15 to 21, `first` the
// first of them; the description is what zul check says too.
[[nodiscard]] std::string WideSizeDescription(std::uint64_t count, const kernels::WideSize& first);
[[nodiscard]] std::string WideSizeNotice(std::string_view program, std::string_view name,
                                         std::string_view disk_path, std::uint64_t count,
                                         const kernels::WideSize& first);

// A line of the configuration's texts, line `line` being `role`, that looks like UTF-8; the
// description is what zul check says too.
[[nodiscard]] std::string Utf8LineDescription(int line, std::string_view role);
[[nodiscard]] std::string Utf8LineNotice(std::string_view program, std::string_view name,
                                         std::string_view disk_path, int line,
                                         std::string_view role);

// What a run says of a folder it writes in, named by a file there, that no lock could be had
// for (a file system without locks, a folder that may not be read).
inline constexpr std::string_view kWithoutLockNotice =
    "no lock could be had on this folder, so the run went on without one: another run "
    "writing here at the same time would not have been kept out";

// The reason a notice gives for the file a condition was raised on: the system's words for
// its number, else why the name rules refused the name; "" where neither tells.
[[nodiscard]] std::string FailureReason(FileSystem& platform, const FileFailure& failure);

// The file a run's condition was raised on, with the reason the system or the name rules
// gave, or the condition's own text where neither gave one.
[[nodiscard]] std::string FailedFileNotice(std::string_view program, std::string_view name,
                                           std::string_view disk_path, std::string_view reason);
// The same notice's words after the program's name, without its line end: where the run
// stopped, as zul check shows it.
[[nodiscard]] std::string FailedFilePlace(std::string_view name, std::string_view disk_path,
                                          std::string_view reason);

}  // namespace zul
