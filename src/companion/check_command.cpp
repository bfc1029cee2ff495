#include "companion/check_command.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "companion/check_findings.h"
#include "companion/check_report.h"
#include "companion/kept_streams.h"
#include "companion/standard_error.h"
#include "companion/terminal_rendering.h"
#include "conventions/file_name.h"
#include "conventions/memory_reserve.h"
#include "conventions/run_time_condition.h"
#include "generator/configuration.h"
#include "generator/program.h"
#include "generator/program_variant.h"
#include "platform/dry_run_file_system.h"
#include "platform/host_names.h"
#include "platform/standard_stream.h"

namespace zul {
namespace {

constexpr int kCheckCannotRun = 2;
// --strict: the run would end normally, but with numbers or texts the sysop did not mean.
constexpr int kCheckWarned = 3;

bool AnyWarning(const CheckFindings& findings) {
  if (!findings.configuration_warnings.empty()) return true;
  for (const DirectoryFindings& directory : findings.directories) {
    if (!directory.warnings.empty() || !directory.header_warnings.empty()) return true;
  }
  return false;
}

bool Send(std::FILE* output, const std::string& text) {
  // Buffered output may fail only when it is flushed, on a full disk for instance, so both calls
  // must succeed before the report counts as sent.
  if (WriteStandardStream(output, text) && std::fflush(output) == 0) {
    return true;
  }
  // A reader that went away (a pager quit early) is no news to the user.
  if (errno != EPIPE) ReportProblem(std::string("standard output: ") + std::strerror(errno));
  return false;
}

int Check(const CheckRequest& request, Platform& system, const ColourEnvironment& environment,
          std::FILE* output) {
  if (request.folder) {
    const FolderChange change = system.ChangeWorkingFolder(*request.folder);
    if (!change.changed) {
      ReportProblem("check: -C " + *request.folder + ": " + change.refusal.message());
      return kCheckCannotRun;
    }
  }
  // A run at work there is changing what the check would read.
  std::string configuration;
  try {
    configuration = ExpandFileName(kConfigurationFileName, system).full_name;
  } catch (const RunTimeCondition&) {
    // No name for the configuration here: the check's run meets that itself.
  }
  if (!configuration.empty() && system.RunLockHeld(configuration)) {
    ReportProblem("check: a run is working in this folder");
    return kCheckCannotRun;
  }
  std::error_code ignored;
  const std::string folder = NameOfHostPath(std::filesystem::current_path(ignored));

  DryRunFileSystem dry(system);
  KeptStreams streams;
  CheckListener listener(dry);
  const int status = RunProgram(dry, streams, kZul70, listener);
  // The dry run stopped because the system refused zul memory: what the run would do is not
  // known.
  if (status == Number(Condition::kOutOfMemory) &&
      (memory_reserve::Spent() || listener.StoppedForSystemMemory())) {
    throw std::bad_alloc();
  }
  // A run at work where the headers go is changing what the check would compare.
  if (dry.held_folder()) {
    ReportProblem("check: a run is working in " + *dry.held_folder() + ", where the headers go");
    return kCheckCannotRun;
  }
  const CheckFindings findings = listener.Findings(system, status);
  const ColourMode mode = ChooseColourMode(request.colour, environment);
  std::string text = CheckReport(findings, folder, mode != ColourMode::kNone);
  int exit_status = status == 0 ? 0 : 1;
  if (exit_status == 0 && request.strict && AnyWarning(findings)) exit_status = kCheckWarned;

  std::string problem;
  if (request.show) {
    const int n = *request.show;
    const std::string* header = nullptr;
    if (n <= static_cast<int>(findings.directories.size())) {
      const DirectoryFindings& directory = findings.directories[static_cast<std::size_t>(n - 1)];
      header = HeaderBytes(dry, directory);
      if (header != nullptr) {
        text += "\nThe header of directory " + std::to_string(n) + ", " +
                ShownText(directory.header.lookup.name) + ", as the run would write it:\n";
        text += RenderForTerminal(*header, mode, false);
      }
    }
    if (header == nullptr && !findings.configuration_read) {
      problem = "the run would write no header for directory " + std::to_string(n) +
                ": it stops in reading " + std::string(kConfigurationFileName);
    } else if (header == nullptr && n > findings.directory_count) {
      problem = "there is no directory " + std::to_string(n) + ": " +
                std::string(kConfigurationFileName) + " gives " +
                std::to_string(findings.directory_count);
      exit_status = kCheckCannotRun;
    } else if (header == nullptr) {
      problem =
          "the run would write no header for directory " + std::to_string(n) + ": it stops before";
    }
  }
  if (!Send(output, text)) return kCheckCannotRun;
  if (!problem.empty())
    ReportProblem("check: --show " + std::to_string(*request.show) + ": " + problem);
  return exit_status;
}

}  // namespace

int RunCheck(const CheckRequest& request, Platform& system, const ColourEnvironment& environment,
             std::FILE* output) {
  try {
    return Check(request, system, environment, output);
  } catch (const std::bad_alloc&) {
    throw;  // zul's own want of memory, which ends it with its own status
  } catch (const std::exception& error) {
    ReportProblem(std::string("check: the check could not run: ") + error.what());
  } catch (const RunTimeCondition& condition) {
    ReportProblem("check: the check could not run: " + std::string(condition.text()));
  }
  return kCheckCannotRun;
}

}  // namespace zul
