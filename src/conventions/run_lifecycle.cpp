#include "conventions/run_lifecycle.h"

#include <array>
#include <string>
#include <string_view>

#include "conventions/notices.h"

namespace zul {
namespace {

// The program's name as a user types it: the module name without its padding.
std::string_view ProgramName(const Runtime& run) {
  std::string_view name = run.module_name;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

std::string HexWord(std::uint16_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int k = 3; k >= 0; --k) {
    text[static_cast<std::size_t>(k)] = kDigits[value & 0xF];
    value = static_cast<std::uint16_t>(value >> 4);
  }
  return text;
}

// Where a file the run named is on disk, as far as the lookup gets: the file itself, or the
// folders that are there when one of its path is not. Nothing for a file that is simply
// missing, as its name says all there is.
std::string DiskPath(Runtime& run, std::string_view full_name) {
  if (full_name.empty()) return {};
  const NameResolution found = run.platform.Locate(full_name);
  return found.error == OsError::kFileMissing ? std::string() : found.host_path;
}

// What the run's own output cannot tell, on standard error once the screen is given back:
// the files read with LF line ends, and the file the run stopped at.
void GiveNotices(Runtime& run) {
  const std::string_view program = ProgramName(run);
  for (const auto& file : run.files.lf_files()) {
    run.platform.WriteStandardError(
        LfLineEndsNotice(program, file.name, DiskPath(run, file.full_name), file.lines));
  }
  if (run.failed_file) {
    const FileFailure& failed = *run.failed_file;
    const std::string_view reason = failed.reason.empty() ? ConditionText(run.reported_condition)
                                                          : std::string_view(failed.reason);
    run.platform.WriteStandardError(
        FailedFileNotice(program, failed.name, DiskPath(run, failed.full_name), reason));
  }
}

}  // namespace

void StartRun(Runtime& run) {
  run.console_input = run.platform.StandardInputIsTerminal();
  run.console_output = run.platform.StandardOutputIsTerminal();
  if (run.console_output) {
    run.console.StartOnTerminal(run.platform.TerminalDimensions(), run.platform.TerminalScreen());
  } else {
    run.console.StartRedirected();
  }
}

void ReportCondition(Runtime& run, const RunTimeCondition& condition) {
  if (run.reported_condition == 0) {
    run.reported_condition = condition.number();
    if (condition.file() != nullptr) run.failed_file = *condition.file();
  }
  std::string report = "\r\n";
  report += condition.text();
  report += " in module ";
  report += run.module_name;
  report += " at address ";
  report += HexWord(condition.segment());
  report += ':';
  report += HexWord(condition.offset());
  report += "\r\n";
  run.console.WriteRaw(report);
}

int EndRun(Runtime& run) {
  for (int number = run.files.FirstOpen(); number != 0; number = run.files.FirstOpen()) {
    try {
      run.files.CloseFile(number);
    } catch (const RunTimeCondition& condition) {
      ReportCondition(run, condition);  // that file is given up; the others still close
    }
  }
  // Every file is whole: another run may have the folder, while this one waits for its key.
  run.platform.ReleaseRunLock();
  if (run.reported_condition != 0 && run.console_input && run.console_output) {
    run.console.WriteRaw("\r\nHit any key to return to system");
    run.platform.PauseBriefly();
    run.platform.WaitForKey();
    run.console.WriteRaw("\r\n");
  }
  run.console.Finish();
  GiveNotices(run);
  return run.reported_condition;
}

}  // namespace zul
