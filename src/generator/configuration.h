#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "conventions/runtime.h"
#include "conventions/text.h"
#include "generator/run_observer.h"

namespace zul {

// The configuration file, always in the current folder.
inline constexpr std::string_view kConfigurationFileName = "ZUL.CFG";

// Where each of the lines after the directories' descriptions lies, counted from N, the
// number of directories: line N + 2 is the path prefix, and so on.
enum ConfigurationLine : int {
  kListingPathLine = 2,
  kTitleLine = 3,
  kSubtitleLine = 4,
  kFrameColourLine = 5,
  kPatternColourLine = 6,
  kTitleColourLine = 7,
  kValueColourLine = 8,
  kLabelColourLine = 9,
};

// ZUL.CFG as the run reads it. With N directories the file's lines are: 1, N; 2 to N + 1,
// the directories' descriptions; N + 2, the path prefix of every listing and header; N + 3,
// the title; N + 4, the subtitle; N + 5 to N + 9, the colour codes of the frame, the
// pattern, the title, the values and the labels. A line the file does not have is empty.
struct Configuration {
  int directory_count = 0;
  Text listing_path;
  Text title;
  Text subtitle;
  TextTable directory_number_text;  // slot i: "1" to "N", the number without its sign
  TextTable directory_title;        // slot i: directory i's description
  // Every line of the file, however many there are; slot 0 stands empty in front of line 1.
  // The colour lines are read from here for each header as it is made.
  TextTable lines;

  [[nodiscard]] const Text& frame_colour() const {
    return Line(directory_count + kFrameColourLine);
  }
  [[nodiscard]] const Text& pattern_colour() const {
    return Line(directory_count + kPatternColourLine);
  }
  [[nodiscard]] const Text& title_colour() const {
    return Line(directory_count + kTitleColourLine);
  }
  [[nodiscard]] const Text& value_colour() const {
    return Line(directory_count + kValueColourLine);
  }
  [[nodiscard]] const Text& label_colour() const {
    return Line(directory_count + kLabelColourLine);
  }

  // Line k of the file; a line the file did not have is empty. Inline: every header asks
  // for its colour lines.
  [[nodiscard]] const Text& Line(int k) const {
    if (k < 0 || k > lines.last_slot()) return EmptyLine();
    return lines[k];
  }
  [[nodiscard]] static const Text& EmptyLine();
};

// Reads ZUL.CFG in the current folder whole, then the lines each part of the run needs:
// 9 "Subscript out of range" for a negative directory count. The observer hears of the
// lines once they are read.
[[nodiscard]] Configuration LoadConfiguration(Runtime& run, RunObserver& observer);

// One run at a time in the folder the listings and headers lie in, where it is not the working
// folder: two runs writing one header at once would leave bytes of each. Taken once ZUL.CFG is
// read, before the first listing: 70 "Permission denied" where another run holds it.
void TakeHeaderFolder(Runtime& run, const Configuration& configuration);

// A line of the configuration's texts that looks like UTF-8 (LooksLikeUtf8), which the
// headers show as code page 437: its number, and what it holds ("the title").
struct Utf8TextLine {
  int line = 0;
  std::string role;
};
// The first such line among the directories' descriptions, the title and the subtitle.
[[nodiscard]] std::optional<Utf8TextLine> FirstUtf8TextLine(const Configuration& configuration);

// Directory i's number as its slot of the directory tables holds it: its digits alone, with
// no sign or blank, for i from 1 on.
[[nodiscard]] Text DirectoryNumberText(int i);
// Slots 1 to n of the table, each as DirectoryNumberText(i) makes it, in turn: a slot that
// raises leaves the ones after it as they were.
void FillDirectoryNumbers(TextTable& table, int n);

// The listing and header file names of directory i, as the configuration forms them.
[[nodiscard]] Text ListingFileName(const Configuration& configuration, int i);
[[nodiscard]] Text HeaderFileName(const Configuration& configuration, int i);

}  // namespace zul
