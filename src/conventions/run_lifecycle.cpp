#include "conventions/run_lifecycle.h"

#include <array>
#include <string>

namespace zul {
namespace {

std::string HexWord(std::uint16_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  std::string text(4, '0');
  for (int k = 3; k >= 0; --k) {
    text[static_cast<std::size_t>(k)] = kDigits[value & 0xF];
    value = static_cast<std::uint16_t>(value >> 4);
  }
  return text;
}

}  // namespace

void StartRun(Runtime& run) {
  run.console_input = run.platform.StandardInputIsTerminal();
  run.console_output = run.platform.StandardOutputIsTerminal();
  run.console.Start(!run.console_output,
                    run.console_output ? run.platform.TerminalDimensions() : TerminalSize{});
}

void ReportCondition(Runtime& run, const RunTimeCondition& condition) {
  if (run.reported_condition == 0) run.reported_condition = condition.number();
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
  if (run.reported_condition != 0 && run.console_input && run.console_output) {
    run.console.WriteRaw("\r\nHit any key to return to system");
    run.platform.PauseBriefly();
    run.platform.WaitForKey();
    run.console.WriteRaw("\r\n");
  }
  run.console.Finish();
  return run.reported_condition;
}

}  // namespace zul
