#pragma once

#include "conventions/runtime.h"
#include "conventions/text.h"

namespace zul {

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

  [[nodiscard]] const Text& frame_colour() const { return Line(directory_count + 5); }
  [[nodiscard]] const Text& pattern_colour() const { return Line(directory_count + 6); }
  [[nodiscard]] const Text& title_colour() const { return Line(directory_count + 7); }
  [[nodiscard]] const Text& value_colour() const { return Line(directory_count + 8); }
  [[nodiscard]] const Text& label_colour() const { return Line(directory_count + 9); }

  // Line k of the file; a line the file did not have is empty.
  [[nodiscard]] const Text& Line(int k) const;
};

// Reads ZUL.CFG in the current folder whole, then the lines each part of the run needs:
// 9 "Subscript out of range" for a negative directory count.
[[nodiscard]] Configuration LoadConfiguration(Runtime& run);

// The listing and header file names of directory i, as the configuration forms them.
[[nodiscard]] Text ListingFileName(const Configuration& configuration, int i);
[[nodiscard]] Text HeaderFileName(const Configuration& configuration, int i);

}  // namespace zul
