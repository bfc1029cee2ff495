#pragma once

#include <cstdio>

#include "companion/colour_codes.h"
#include "companion/command_line.h"
#include "companion/terminal_rendering.h"

namespace zul {

// The 256 attributes as a 16 by 16 grid, told to `sink` as a header's bytes would tell it: a
// row for each background digit, 0 to F, and in it a cell for each foreground digit, each
// cell its own code ("@X1F") as text in its own colours, the cells a blank in light grey on
// black apart. 79 columns, so that a row fits a terminal of 80.
void DrawColourGrid(HeaderSink& sink);

// Draws the grid on `output` through the renderers of `zul view`: for a terminal in `mode`,
// or as a web page. Returns the exit status: 0, or 1 when the output failed.
[[nodiscard]] int RunColours(const ColoursRequest& request, ColourMode mode, std::FILE* output);

}  // namespace zul
