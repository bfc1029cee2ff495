#include "conventions/run_lifecycle.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "conventions/hex_digits.h"
#include "conventions/notices.h"

namespace zul {
namespace {

// The configuration's name as the programs open it.
constexpr std::string_view kConfigurationName = "ZUL.CFG";

// The program's name as a user types it: the module name without its padding.
std::string_view ProgramName(const Runtime& run) {
  std::string_view name = run.module_name;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

// A report line, made in place: the condition may be that the system has no memory left.
class ReportLine {
 public:
  ReportLine(const RunTimeCondition& condition, std::string_view module_name) {
    Add("\r\n");
    Add(condition.text());
    Add(" in module ");
    Add(module_name);
    Add(" at address ");
    AddHexWord(condition.segment());
    Add(":");
    AddHexWord(condition.offset());
    Add("\r\n");
  }
  [[nodiscard]] std::string_view bytes() const { return {line_.data(), length_}; }

 private:
  void Add(std::string_view part) {
    const std::size_t n = std::min(part.size(), line_.size() - length_);
    std::memcpy(line_.data() + length_, part.data(), n);
    length_ += n;
  }
  void AddHexWord(std::uint16_t value) {
    char text[4];
    for (int k = 3; k >= 0; --k) {
      text[k] = kHexDigits[value & 0xF];
      value = static_cast<std::uint16_t>(value >> 4);
    }
    Add({text, sizeof text});
  }
  std::array<char, 128> line_{};
  std::size_t length_ = 0;
};

// Bytes of the report or the prompt, through the console; where even the console finds no
// memory for them, what waits there is dropped and they go straight to standard output.
void WriteReportBytes(Runtime& run, std::string_view bytes) {
  try {
    run.console.WriteRaw(bytes);
  } catch (const std::bad_alloc&) {
    run.console.Drop();
    run.streams.WriteStandardOutput(bytes);
  }
}

// Where a file the run named is on disk, as far as the lookup gets: the file itself, or the
// folders that are there when one of its path is not. Nothing for a file that is simply
// missing, as its name says all there is.
std::string DiskPath(Runtime& run, std::string_view full_name) {
  if (full_name.empty()) return {};
  const NameResolution found = run.system.Locate(full_name);
  return found.error == OsError::kFileMissing ? std::string() : found.host_path;
}

// What the run's own output cannot tell, on standard error once the screen is given back:
// the files read with LF line ends or a byte-order mark, a line of the configuration that
// looks like UTF-8, the listings with sizes past their columns, and the file the run
// stopped at.
template <typename Write>
void GiveNotices(Runtime& run, Write&& write) {
  const std::string_view program = ProgramName(run);
  for (const auto& file : run.files.noted_files()) {
    const std::string disk_path = DiskPath(run, file.full_name);
    if (file.lf_line_ends) {
      write(LfLineEndsNotice(program, file.name, disk_path, file.lines));
    }
    if (file.byte_order_mark) {
      // The programs read the configuration and the listings; COUNT they write themselves.
      const std::string_view effect =
          file.name == kConfigurationName ? kConfigurationMarkEffect : kListingMarkEffect;
      write(ByteOrderMarkNotice(program, file.name, disk_path, effect));
    }
  }
  if (run.utf8_line) {
    const Runtime::Utf8Line& found = *run.utf8_line;
    write(Utf8LineNotice(program, found.name, DiskPath(run, found.full_name), found.line,
                         found.role));
  }
  for (const Runtime::WideSizeListing& listing : run.wide_size_listings) {
    write(WideSizeNotice(program, listing.name, DiskPath(run, listing.full_name), listing.count,
                         listing.first));
  }
  for (const FileFailure& unlocked : run.unlocked_folders) {
    write(FailedFileNotice(program, unlocked.name, DiskPath(run, unlocked.full_name),
                           kWithoutLockNotice));
  }
  if (run.stopped_file) {
    const StoppedFile& stopped = *run.stopped_file;
    write(FailedFileNotice(program, stopped.name, stopped.disk_path, stopped.reason));
  }
}

}  // namespace

void StartRun(Runtime& run) {
  run.console_input = run.streams.StandardInputIsTerminal();
  run.console_output = run.streams.StandardOutputIsTerminal();
  if (run.console_output) {
    run.console.StartOnTerminal(run.streams.TerminalDimensions(), run.streams.TerminalScreen());
  } else {
    run.console.StartRedirected();
  }
}

void ReportCondition(Runtime& run, const RunTimeCondition& condition) {
  if (run.reported_condition == 0) {
    run.reported_condition = condition.number();
    // The file is looked up on disk here, once, for the notice and for whoever hears the stop.
    try {
      if (const FileFailure* failure = condition.file(); failure != nullptr) {
        // The system's words for its number are made here, once, for the notice and the stop.
        std::string reason = FailureReason(run.system, *failure);
        if (reason.empty()) reason = condition.text();
        run.stopped_file =
            StoppedFile{failure->name, DiskPath(run, failure->full_name), std::move(reason)};
      }
    } catch (const std::bad_alloc&) {
      run.stopped_file.reset();  // no memory for its notice: the report says what matters
    }
  }
  WriteReportBytes(run, ReportLine(condition, run.module_name).bytes());
}

int EndRun(Runtime& run) {
  for (int number = run.files.FirstOpen(); number != 0; number = run.files.FirstOpen()) {
    try {
      run.files.CloseFile(number);
    } catch (const RunTimeCondition& condition) {
      ReportCondition(run, condition);  // that file is given up; the others still close
    } catch (const std::bad_alloc&) {
      run.files.GiveUp(number);
      ReportCondition(run, ConditionAt(Condition::kOutOfMemory));
    }
  }
  // Every file is whole: another run may have the folder, while this one waits for its key.
  run.system.ReleaseRunLock();
  const bool prompt = run.reported_condition != 0 && run.console_input && run.console_output;
  if (prompt) {
    // The notices name the file and the reason: the sysop reads them before the key, not
    // after it. They pass the console, which keeps its cursor where they leave it. Without
    // memory to make them, they are left out.
    try {
      GiveNotices(run, [&](const std::string& notice) { run.console.WriteBeside(notice); });
    } catch (const std::bad_alloc&) {
    }
    WriteReportBytes(run, "\r\nHit any key to return to system");
    run.streams.PauseBriefly();
    run.streams.WaitForKey();
    WriteReportBytes(run, "\r\n");
  }
  // Without memory for the terminal or the notices, they are left out; the status stands.
  try {
    run.console.Finish();
  } catch (const std::bad_alloc&) {
    run.console.Drop();
    run.streams.WriteOutKept();
  }
  if (!prompt) {
    try {
      GiveNotices(run, [&](const std::string& notice) { run.streams.WriteStandardError(notice); });
    } catch (const std::bad_alloc&) {
    }
  }
  return run.reported_condition;
}

int EndRunWithoutMemory(std::string_view module_name) {
  const RunTimeCondition condition = ConditionAt(Condition::kOutOfMemory);
  const std::string_view bytes = ReportLine(condition, module_name).bytes();
  (void)std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  (void)std::fflush(stdout);
  return condition.number();
}

int EndRunWithoutMemory(StandardStreams& streams, std::string_view module_name) {
  const RunTimeCondition condition = ConditionAt(Condition::kOutOfMemory);
  streams.WriteStandardOutput(ReportLine(condition, module_name).bytes());
  return condition.number();
}

}  // namespace zul
