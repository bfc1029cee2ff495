#pragma once

// The cells a header shows, read straight from its bytes: what the tests compare a screen
// or a rendered page with. Written apart from the program's own reader, as simply as the
// format allows, so that the two can disagree.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "program_runner.h"

namespace zul::header_cells {

struct Cell {
  unsigned char byte = ' ';
  int background = 0;  // CGA attribute numbers, 0 to 15
  int foreground = 7;
};

using Row = std::vector<Cell>;

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Rows split at CR LF, CR or LF; "@X" and two upper-case hexadecimal digits set the colour
// and take no cell. No row follows a last line end.
inline std::vector<Row> Cells(std::string_view bytes) {
  std::vector<Row> rows(1);
  int background = 0;
  int foreground = 7;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const char c = bytes[at];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') ++at;
      rows.emplace_back();
      continue;
    }
    if (c == '@' && at + 3 < bytes.size() && bytes[at + 1] == 'X' && HexValue(bytes[at + 2]) >= 0 &&
        HexValue(bytes[at + 3]) >= 0) {
      background = HexValue(bytes[at + 2]);
      foreground = HexValue(bytes[at + 3]);
      at += 3;
      continue;
    }
    rows.back().push_back({static_cast<unsigned char>(c), background, foreground});
  }
  if (rows.back().empty()) rows.pop_back();
  return rows;
}

// The grid zul colours draws: a row for each background, a cell for each foreground that
// shows its own code "@Xbf" in its colours, the cells a blank in light grey on black apart.
inline std::vector<Row> ColourGridCells() {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::vector<Row> rows;
  for (int background = 0; background < 16; ++background) {
    Row& row = rows.emplace_back();
    for (int foreground = 0; foreground < 16; ++foreground) {
      if (foreground > 0) row.push_back({' ', 0, 7});
      for (const char c : {'@', 'X', kHex[background], kHex[foreground]}) {
        row.push_back({static_cast<unsigned char>(c), background, foreground});
      }
    }
  }
  return rows;
}

// The sixteen CGA colours by attribute number, as 0xRRGGBB: written out here again so that
// a wrong colour in the program's own table shows.
inline constexpr std::uint32_t kPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Blanks show their background alone.
inline bool IsBlank(unsigned char byte) { return byte == 0x00 || byte == 0x20 || byte == 0xFF; }

// The headers of the bundled example, made by the built ZUL70 in a folder of the caller's.
inline std::vector<std::string> MakeExampleHeaders(const program_runner::TempFolder& folder) {
  for (const char* name : {"ZUL.CFG", "DIR1", "DIR2", "DIR3"}) {
    program_runner::WriteFile(folder / name,
                              program_runner::ReadFile(std::string(ZUL_EXAMPLES_DIR) + "/" + name));
  }
  program_runner::Launch launch;
  launch.argv = {ZUL70_PATH};
  launch.folder = folder.path();
  (void)program_runner::RunToEnd(launch);
  return {folder / "DIR1.HED", folder / "DIR2.HED", folder / "DIR3.HED"};
}

}  // namespace zul::header_cells
