#pragma once

#include "platform/forwarding_file_system.h"
#include "platform/forwarding_streams.h"
#include "platform/platform.h"

namespace zul {

// A test's layer over both seams of one machine: it derives from this and overrides the
// calls of either seam that it changes, and a run is given it as both.
class ForwardingPlatform : public ForwardingFileSystem, public ForwardingStreams {
 public:
  explicit ForwardingPlatform(Platform& below)
      : ForwardingFileSystem(below), ForwardingStreams(below) {}
};

}  // namespace zul
