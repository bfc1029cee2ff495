#pragma once

// A page as a browser draws it: headless Chromium, with a profile of its own in a
// temporary folder and nothing fetched, takes a screenshot of a fixed size at one device
// pixel per CSS pixel.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_runner.h"

namespace zul::chromium_screenshot {

// The browser found through PATH, or "" when there is none.
inline std::string ChromiumPath() {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin";
  for (std::size_t from = 0; from <= folders.size();) {
    std::size_t to = folders.find(':', from);
    if (to == std::string::npos) to = folders.size();
    const std::string candidate = folders.substr(from, to - from) + "/chromium";
    if (to > from && access(candidate.c_str(), X_OK) == 0) return candidate;
    from = to + 1;
  }
  return "";
}

struct Screenshot {
  std::string page;  // the HTML file
  std::string png;   // the screenshot to write
  int width = 1000;
  int height = 300;
  bool reduced_motion = false;  // the reader asks for less motion: nothing blinks
};

// True when the screenshot was written.
inline bool TakeScreenshot(const Screenshot& shot) {
  const program_runner::TempFolder profile;
  program_runner::Launch launch;
  // The browser keeps everything of its own in the temporary folder, home included.
  const std::string log = profile / "browser.log";
  launch.argv = {"/bin/sh",
                 "-c",
                 "exec \"$@\" 2>&1",
                 "sh",
                 "/usr/bin/env",
                 "HOME=" + profile.path(),
                 "XDG_CONFIG_HOME=" + profile / "config",
                 "XDG_CACHE_HOME=" + profile / "cache",
                 ChromiumPath(),
                 "--headless",
                 "--disable-gpu",
                 "--disable-quic",
                 "--no-first-run",
                 "--disable-background-networking",
                 "--disable-component-update",
                 "--disable-sync",
                 "--user-data-dir=" + profile / "profile",
                 "--force-device-scale-factor=1",
                 "--hide-scrollbars",
                 "--window-size=" + std::to_string(shot.width) + "," + std::to_string(shot.height),
                 "--screenshot=" + shot.png};
  // Chromium's sandbox refuses to run as root; anyone else keeps it.
  if (geteuid() == 0) launch.argv.emplace_back("--no-sandbox");
  if (shot.reduced_motion) launch.argv.emplace_back("--force-prefers-reduced-motion");
  launch.argv.push_back("file://" + shot.page);
  launch.output = log;
  std::remove(shot.png.c_str());
  const auto outcome = program_runner::Child(launch).Wait(std::chrono::seconds(120));
  return outcome.exited && outcome.status == 0 && access(shot.png.c_str(), R_OK) == 0;
}

}  // namespace zul::chromium_screenshot
