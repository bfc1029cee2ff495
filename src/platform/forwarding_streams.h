#pragma once

#include <string_view>

#include "platform/platform.h"

namespace zul {

// Standard streams that pass every call on to another's, unchanged: a layer that keeps or
// changes some of a run's console derives from it and overrides only those calls. The bytes
// the console would keep are not kept here: they come to this layer's WriteStandardOutput at
// once, so that a layer that changes that call sees every byte as it is made.
class ForwardingStreams : public StandardStreams {
 public:
  explicit ForwardingStreams(StandardStreams& target) : target_(target) {}

  bool StandardInputIsTerminal() override { return target_.StandardInputIsTerminal(); }
  bool StandardOutputIsTerminal() override { return target_.StandardOutputIsTerminal(); }
  void WriteStandardOutput(std::string_view bytes) override { target_.WriteStandardOutput(bytes); }
  void WriteStandardError(std::string_view bytes) override { target_.WriteStandardError(bytes); }
  TerminalSize TerminalDimensions() override { return target_.TerminalDimensions(); }
  const TerminalControls* TerminalScreen() override { return target_.TerminalScreen(); }

  void PauseBriefly() override { target_.PauseBriefly(); }
  void WaitForKey() override { target_.WaitForKey(); }
  void SetSignalRestore(std::string_view bytes) override { target_.SetSignalRestore(bytes); }

 protected:
  [[nodiscard]] StandardStreams& target() const { return target_; }

 private:
  StandardStreams& target_;
};

}  // namespace zul
