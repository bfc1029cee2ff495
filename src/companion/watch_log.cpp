#include "companion/watch_log.h"

#include <csignal>

namespace zul {
namespace {

constexpr std::string_view kProgressLine = "Creating & Updating  ";
constexpr std::string_view kReportModule = " in module ";
// The words of the notice a run gives when another run holds its folder.
// What a run says when another holds its working folder, or the folder its headers go to.
constexpr std::string_view kAnotherRun = "another run is working in this folder";
constexpr std::string_view kAnotherRunsHeaders = "another run is writing headers in this folder";

// The lines of a program's output, whichever of CR LF or LF ends them; no empty ones.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace

RunOutput ReadRunOutput(std::string_view output, std::string_view errors) {
  RunOutput read;
  const std::vector<std::string_view> lines = Lines(output);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string_view line = lines[k];
    if (line.starts_with(kProgressLine)) {
      std::string_view name = line.substr(kProgressLine.size());
      // A long name does not fit beside the words and starts on the next row.
      if (name.empty() && k + 1 < lines.size()) name = lines[++k];
      read.headers.emplace_back(name);
    } else if (const std::size_t at = line.find(kReportModule); at != std::string_view::npos) {
      if (read.condition.empty()) read.condition = std::string(line.substr(0, at));
    }
  }
  for (const std::string_view line : Lines(errors)) read.notices.emplace_back(line);
  return read;
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
#ifdef SIGHUP
    case SIGHUP:
      return "SIGHUP";
#endif
#ifdef SIGKILL
    case SIGKILL:
      return "SIGKILL";
#endif
    default:
      return "signal " + std::to_string(signal);
  }
}

std::string RunLine(std::string_view folder, std::string_view started_by, const RunOutput& output,
                    RunEnd end) {
  std::string line = std::string(folder) + ": " + std::string(started_by) + ": ";
  if (output.headers.empty()) {
    line += "wrote no header";
  } else {
    line += "wrote ";
    for (std::size_t k = 0; k < output.headers.size(); ++k) {
      if (k > 0) line += ", ";
      line += output.headers[k];
    }
  }
  if (end.signal != 0) {
    line += ": ended by " + SignalName(end.signal);
  } else {
    line += ": status " + std::to_string(end.status);
    if (!output.condition.empty()) line += " (" + output.condition + ")";
  }
  return line;
}

bool MetAnotherRun(const RunOutput& output) {
  for (const std::string& notice : output.notices) {
    if (notice.find(kAnotherRun) != std::string::npos ||
        notice.find(kAnotherRunsHeaders) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace zul
