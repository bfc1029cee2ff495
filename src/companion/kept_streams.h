#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace zul {

// The console of a run made in the background (the check's run, the watch's reading of the
// configuration): what the run writes to standard output and its notices are kept, apart
// from the program's own output; neither stream is a terminal to the run, so it draws no
// screen and never waits for a key.
class KeptStreams final : public StandardStreams {
 public:
  // The run's console, as it wrote it.
  [[nodiscard]] const std::string& standard_output() const { return output_; }
  // The run's notices, each as one piece, as the run handed it on.
  [[nodiscard]] const std::vector<std::string>& notices() const { return notices_; }

  bool StandardInputIsTerminal() override { return false; }
  bool StandardOutputIsTerminal() override { return false; }
  void WriteStandardOutput(std::string_view bytes) override { output_.append(bytes); }
  void WriteStandardError(std::string_view bytes) override { notices_.emplace_back(bytes); }
  TerminalSize TerminalDimensions() override { return {}; }
  const TerminalControls* TerminalScreen() override { return nullptr; }
  void PauseBriefly() override {}
  void WaitForKey() override {}
  // The terminal is not the run's: it has nothing to give back.
  void SetSignalRestore(std::string_view) override {}

 private:
  std::string output_;
  std::vector<std::string> notices_;
};

}  // namespace zul
