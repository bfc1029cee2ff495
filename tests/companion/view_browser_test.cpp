// zul view --html in a real browser: headless Chromium draws the page of a header, and the
// test reads the screenshot back and checks every cell of every row against the colours
// the header's own bytes name.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "chromium_screenshot.h"
#include "companion/colour_codes.h"
#include "companion/html_rendering.h"
#include "header_cells.h"
#include "png_file.h"
#include "program_runner.h"

namespace zul {
namespace {

using chromium_screenshot::Screenshot;
using png_file::Image;
using program_runner::ReadFile;
using program_runner::TempFolder;
using program_runner::WriteFile;

// How far a pixel may be from a colour and still be that colour: the browser's colour
// handling may move a value by a step or two, anti-aliasing by much more.
constexpr int kSameColour = 24;

Rgb PaletteColour(int number) {
  const std::uint32_t rgb = header_cells::kPalette[number];
  return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
          static_cast<std::uint8_t>(rgb)};
}

int Distance(Rgb a, Rgb b) {
  return std::max(
      {std::abs(a.red - b.red), std::abs(a.green - b.green), std::abs(a.blue - b.blue)});
}

// Each channel between the two colours': what a mix of them by anti-aliasing may give.
bool Between(Rgb pixel, Rgb a, Rgb b) {
  const auto within = [](int value, int one, int other) {
    return value >= std::min(one, other) - 16 && value <= std::max(one, other) + 16;
  };
  return within(pixel.red, a.red, b.red) && within(pixel.green, a.green, b.green) &&
         within(pixel.blue, a.blue, b.blue);
}

// Where the grid of the page's one header lies: its box is the first stretch, from the
// top, of more than 200 pixels in a row that are not the page's own background (the name
// above it is letters with gaps between them).
struct Grid {
  int left = 0;
  int right = 0;  // one past the last column of pixels
  int top = 0;
  int bottom = 0;  // one past the last row of pixels
};

std::optional<Grid> FindGrid(const Image& image) {
  const auto page = [&](int x, int y) {
    return Distance(image.At(x, y), kHtmlPageBackground) <= 2;
  };
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      int end = x;
      while (end < image.width && !page(end, y)) ++end;
      if (end - x > 200) {
        Grid grid{x, end, y, y};
        // The grid ends at the first row of pixels that is page all along: a single column
        // could meet a glyph's edge whose mix of two colours is the page's grey.
        const auto page_row = [&](int row) {
          for (int column = grid.left; column < grid.right; ++column) {
            if (!page(column, row)) return false;
          }
          return true;
        };
        while (grid.bottom < image.height && !page_row(grid.bottom)) ++grid.bottom;
        return grid;
      }
      x = end;
    }
  }
  return std::nullopt;
}

// What covers one cell of the screenshot.
struct CellCoverage {
  int pixels = 0;
  int background = 0;             // pixels of the expected background
  int foreground = 0;             // pixels of the expected foreground
  int mixed = 0;                  // pixels that are neither but a mix of the two
  int other = 0;                  // pixels of any other colour: wrong
  std::array<int, 16> palette{};  // pixels of each palette colour
  // How far the most inked pixel is from the background to the foreground, 0 to 1: a thin
  // stroke between two columns of pixels reaches the foreground in none of them.
  double ink = 0;
};

// Where the pixel lies on the way from the background to the foreground, 0 to 1.
double InkOf(Rgb pixel, Rgb background, Rgb foreground) {
  const double dr = foreground.red - background.red;
  const double dg = foreground.green - background.green;
  const double db = foreground.blue - background.blue;
  const double length = dr * dr + dg * dg + db * db;
  if (length == 0) return 0;
  return ((pixel.red - background.red) * dr + (pixel.green - background.green) * dg +
          (pixel.blue - background.blue) * db) /
         length;
}

CellCoverage Measure(const Image& image, int x0, int x1, int y0, int y1, Rgb background,
                     Rgb foreground) {
  CellCoverage coverage;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const Rgb pixel = image.At(x, y);
      ++coverage.pixels;
      coverage.ink = std::max(coverage.ink, InkOf(pixel, background, foreground));
      for (int k = 0; k < 16; ++k) {
        if (Distance(pixel, PaletteColour(k)) <= kSameColour) ++coverage.palette[k];
      }
      if (Distance(pixel, background) <= kSameColour) {
        ++coverage.background;
      } else if (Distance(pixel, foreground) <= kSameColour) {
        ++coverage.foreground;
      } else if (Between(pixel, background, foreground)) {
        ++coverage.mixed;
      } else {
        ++coverage.other;
      }
    }
  }
  return coverage;
}

std::string Describe(const CellCoverage& c) {
  std::ostringstream out;
  out << c.pixels << " pixels: background " << c.background << ", foreground " << c.foreground
      << ", mixed " << c.mixed << ", other " << c.other << ", ink " << c.ink << "; palette";
  for (std::size_t k = 0; k < c.palette.size(); ++k) {
    if (c.palette[k] > 0) out << " " << std::hex << k << std::dec << "=" << c.palette[k];
  }
  return out.str();
}

class ViewInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    if (chromium_screenshot::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    if (!png_file::kCanReadPng) GTEST_SKIP() << "the tests were built without libpng";
  }

  // The page zul makes of the header, as the browser draws it.
  std::optional<Image> Draw(const std::string& header, const std::vector<std::string>& options,
                            int width, int height, bool reduced_motion = false) {
    std::vector<std::string> arguments = {"view", "--html"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(header);
    return DrawPage(arguments, width, height, reduced_motion);
  }

  // The page zul makes with these arguments, as the browser draws it.
  std::optional<Image> DrawPage(const std::vector<std::string>& arguments, int width, int height,
                                bool reduced_motion) {
    program_runner::Launch launch;
    launch.argv = {ZUL_PATH};
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    launch.output = folder_ / "page.html";
    const auto outcome = program_runner::RunToEnd(launch);
    EXPECT_TRUE(outcome.exited && outcome.status == 0) << outcome;
    Screenshot shot;
    shot.page = folder_ / "page.html";
    shot.png = folder_ / "page.png";
    shot.width = width;
    shot.height = height;
    shot.reduced_motion = reduced_motion;
    if (!chromium_screenshot::TakeScreenshot(shot)) {
      ADD_FAILURE() << "chromium made no screenshot: " << ReadFile(folder_ / "browser.log");
      return std::nullopt;
    }
    return png_file::ReadPng(shot.png);
  }

  // Every cell of every row: a blank shows its background alone; any other character
  // shows its background and its foreground, which between them and their mixes at the
  // glyph's edges cover the cell, with no third colour in sight.
  static void ExpectCells(const Image& image, const std::string& header, bool blink) {
    ExpectCells(image, header_cells::Cells(header), blink);
  }

  static void ExpectCells(const Image& image, const std::vector<header_cells::Row>& rows,
                          bool blink) {
    std::size_t columns = 0;
    for (const auto& row : rows) columns = std::max(columns, row.size());
    const auto grid = FindGrid(image);
    ASSERT_TRUE(grid.has_value()) << "no grid on the page";
    // Rows are exactly as tall as the page says; a cell is as wide as the grid's width
    // shared among the longest row's columns, whatever the font's exact advance.
    ASSERT_EQ(grid->bottom - grid->top, static_cast<int>(rows.size()) * kHtmlLineHeightPx)
        << "rows from " << grid->top << " to " << grid->bottom;
    const double cell_width =
        static_cast<double>(grid->right - grid->left) / static_cast<double>(columns);
    ASSERT_GT(cell_width, 0.5 * kHtmlFontSizePx);
    ASSERT_LT(cell_width, 0.7 * kHtmlFontSizePx);

    int failures = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      for (std::size_t c = 0; c < rows[r].size(); ++c) {
        const auto& cell = rows[r][c];
        const int background_number =
            blink && cell.background >= 8 ? cell.background - 8 : cell.background;
        const Rgb background = PaletteColour(background_number);
        const Rgb foreground = PaletteColour(cell.foreground);
        // The cell without a pixel at each side, where a neighbour's edge may reach in.
        const double x0 = grid->left + static_cast<double>(c) * cell_width;
        const int left = static_cast<int>(std::ceil(x0)) + 1;
        const int right = static_cast<int>(std::floor(x0 + cell_width)) - 1;
        const int top = grid->top + static_cast<int>(r) * kHtmlLineHeightPx;
        const CellCoverage got =
            Measure(image, left, right, top, top + kHtmlLineHeightPx, background, foreground);
        const bool blank = header_cells::IsBlank(cell.byte) || background == foreground;
        const int most = *std::max_element(got.palette.begin(), got.palette.end());
        bool sound = got.other * 20 <= got.pixels;  // no third colour over 5 %
        if (blank) {
          sound = sound && got.background * 100 >= got.pixels * 97;
        } else {
          // The expected pair covers most of the cell, one of them the most of any colour,
          // and the glyph reaches at least half way to its foreground somewhere.
          sound = sound && (got.background + got.foreground) * 2 >= got.pixels &&
                  std::max(got.background, got.foreground) == most && got.ink >= 0.5;
        }
        if (!sound && ++failures <= 10) {
          ADD_FAILURE() << "row " << r << " column " << c << " byte " << int{cell.byte}
                        << " expected background " << background_number << " foreground "
                        << cell.foreground << "; " << Describe(got);
        }
      }
    }
    EXPECT_EQ(failures, 0) << "cells that do not show their colours";
  }

  TempFolder folder_;
};

// The headers of the bundled example as ZUL70 makes them.
TEST_F(ViewInBrowser, EveryCellOfTheExampleHeadersShowsItsColours) {
  const TempFolder examples;
  for (const auto& header : header_cells::MakeExampleHeaders(examples)) {
    SCOPED_TRACE(header);
    const auto image = Draw(header, {}, 1000, 240);
    ASSERT_TRUE(image.has_value());
    ExpectCells(*image, ReadFile(header), false);
  }
}

// Every attribute of the 256: the whole palette as background and as foreground, the
// bright backgrounds as such, and with --blink as the low ones (the reader asks for less
// motion, so that blinking text holds still for the screenshot).
TEST_F(ViewInBrowser, EveryAttributeShowsTheExactPalette) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string header;
  for (int background = 0; background < 16; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      header += std::string("@X") + kHex[background] + kHex[foreground] + " \xDF\xDB";
    }
    header += "\r\n";
  }
  WriteFile(folder_ / "ATTRS.HED", header);
  for (const bool blink : {false, true}) {
    SCOPED_TRACE(blink ? "--blink" : "bright backgrounds");
    const auto image = Draw(
        folder_ / "ATTRS.HED",
        blink ? std::vector<std::string>{"--blink"} : std::vector<std::string>{}, 560, 400, blink);
    ASSERT_TRUE(image.has_value());
    ExpectCells(*image, header, blink);
  }
}

// The page of zul colours: every code of the grid in its own colours, with --blink too.
TEST_F(ViewInBrowser, ColoursPageShowsEveryCodeInItsColours) {
  for (const bool blink : {false, true}) {
    SCOPED_TRACE(blink ? "--blink" : "bright backgrounds");
    std::vector<std::string> arguments = {"colours", "--html"};
    if (blink) arguments.emplace_back("--blink");
    const auto image = DrawPage(arguments, 840, 420, blink);
    ASSERT_TRUE(image.has_value());
    ExpectCells(*image, header_cells::ColourGridCells(), blink);
  }
}

}  // namespace
}  // namespace zul
