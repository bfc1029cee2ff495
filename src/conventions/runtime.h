#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conventions/console.h"
#include "conventions/run_time_condition.h"
#include "conventions/text.h"
#include "conventions/text_file.h"
#include "kernels/scan_kernel.h"
#include "platform/platform.h"

namespace zul {

// The file a run's first condition was raised on, as the notice after the run tells of it.
struct StoppedFile {
  std::string name;       // as the program named it
  std::string disk_path;  // where the lookup found it on disk ("" where no further than its name)
  std::string reason;     // the system's or the name rules' reason, else the condition's text
};

// Everything one run of a program holds beside the generator's own state: the file system
// and the standard streams, the text space, the open files, the console and what the run's
// end needs to know.
struct Runtime {
  Runtime(FileSystem& file_system, StandardStreams& standard_streams, std::string_view module,
          std::size_t text_space_capacity)
      : system(file_system),
        streams(standard_streams),
        text_space(text_space_capacity),
        text_space_scope(text_space),
        files(file_system),
        console(standard_streams),
        module_name(module) {}

  // A run on one machine's two seams.
  Runtime(Platform& platform, std::string_view module, std::size_t text_space_capacity)
      : Runtime(platform, platform, module, text_space_capacity) {}

  FileSystem& system;
  StandardStreams& streams;
  TextSpace text_space;
  ScopedTextSpace text_space_scope;
  TextFiles files;
  Console console;
  std::string module_name;  // 8 characters, blank-padded, as the report shows it
  bool console_input = false;
  bool console_output = false;
  int reported_condition = 0;  // the first condition of the run, 0 while there is none
  // The file the first condition was raised on, for the notice after the run.
  std::optional<StoppedFile> stopped_file;
  // A file in each folder the run writes in that no lock could be had for, for the notice
  // after the run that it went on without one.
  std::vector<FileFailure> unlocked_folders;

  // What the notices after the run tell beside the files' own: the first line of the
  // configuration's texts that looks like UTF-8, and the listings whose sizes run past their
  // columns.
  struct Utf8Line {
    std::string name;  // of the configuration, as the program opens it
    std::string full_name;
    int line = 0;
    std::string role;  // what the line holds, as the notice says it
  };
  std::optional<Utf8Line> utf8_line;
  struct WideSizeListing {
    std::string name;  // as the program named it
    std::string full_name;
    std::uint64_t count = 0;
    kernels::WideSize first;
  };
  std::vector<WideSizeListing> wide_size_listings;
};

}  // namespace zul
