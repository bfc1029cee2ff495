#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "conventions/text.h"
#include "generator/configuration.h"
#include "generator/count_formatting.h"
#include "generator/header_templates.h"

namespace zul {

// The widest row of a header.
inline constexpr std::size_t kWidestHeaderRow = 130;

// The bytes of the seven rows, each as long as its template.
using HeaderRowBytes = std::array<std::array<char, kWidestHeaderRow>, kHeaderRowCount>;

// The room the seven rows take in the text space while they hold a header.
inline constexpr std::size_t kRowsRoom = [] {
  std::size_t room = 0;
  for (const std::string_view row : kHeaderTemplates) room += row.size();
  return room;
}();

// The seven rows of one header, in code page 437 with the colour codes as plain text.
//
// While the rows hold a header, each is charged to the text space as a text of its length,
// exactly as storing that text into a variable would charge it, and Clear gives the room back.
// The bytes themselves stay in memory from one header to the next: most of a header is the
// same for every directory of a run, and only what differs is written again.
class HeaderRows {
 public:
  HeaderRows() = default;
  HeaderRows(const HeaderRows&) = delete;
  HeaderRows& operator=(const HeaderRows&) = delete;
  ~HeaderRows() { Clear(); }

  // Row r as it is written out; empty while the rows hold no header.
  [[nodiscard]] std::string_view operator[](std::size_t r) const {
    if (space_[r] == nullptr) return {};
    return {bytes_[r].data(), kHeaderTemplates[r].size()};
  }
  [[nodiscard]] std::string_view back() const { return (*this)[kHeaderRowCount - 1]; }
  // Every row holds a header.
  [[nodiscard]] bool whole() const { return whole_; }
  // Row kRow of rows that hold a header, as operator[] gives it, its length known where it
  // is read.
  template <std::size_t kRow>
  [[nodiscard]] std::string_view WholeRow() const {
    static_assert(kRow < kHeaderRowCount);
    return {bytes_[kRow].data(), kHeaderTemplates[kRow].size()};
  }
  // Every row, each as operator[] gives it.
  [[nodiscard]] std::array<std::string_view, kHeaderRowCount> Lines() const {
    std::array<std::string_view, kHeaderRowCount> lines;
    for (std::size_t r = 0; r < kHeaderRowCount; ++r) lines[r] = (*this)[r];
    return lines;
  }
  [[nodiscard]] static constexpr std::size_t size() { return kHeaderRowCount; }

  // Gives the room of every row back; the rows then hold no header.
  void Clear() noexcept {
    whole_ = false;
    GiveBack();
    space_.fill(nullptr);
    held_ = Held::kNone;
  }

 private:
  friend class HeaderLayout;

  // Row r takes the room of a text of its length from the space in place of the one it held,
  // the new room first: 14 "Out of string space" when it does not fit, the row left as it was.
  void Hold(std::size_t r, TextSpace& space);
  // Every row does so at once, where the space has room for all of them beside what they held.
  void HoldAll(TextSpace& space) {
    space.Take(kRowsRoom);
    GiveBack();
    space_.fill(&space);
    held_ = Held::kInOne;
  }
  // Every row gives its room back to the space it was charged to.
  void GiveBack() noexcept {
    if (held_ == Held::kInOne) {
      space_[0]->Give(kRowsRoom);
    } else if (held_ == Held::kRowByRow) {
      GiveBackRowByRow();
    }
  }
  void GiveBackRowByRow() noexcept;

  HeaderRowBytes bytes_;
  std::array<TextSpace*, kHeaderRowCount> space_{};  // where each row is charged, or null
  // How the rows hold their room: not at all, every row in one space in one step, or row by
  // row, each as space_ has it.
  enum class Held { kNone, kInOne, kRowByRow };
  Held held_ = Held::kNone;
  // The layout whose run-long bytes the rows hold, 0 for none.
  std::uint64_t made_by_ = 0;
  // Every row holds a header.
  bool whole_ = false;
};

// The header layout of one run. Everything a header shows that cannot change during the run
// (the box, the title and subtitle and the colour codes, all from the configuration, which is
// read once) is laid out once, when the layout is made; each header then copies it and adds
// its directory's number and description, the counts and the date.
class HeaderLayout {
 public:
  // The configuration must outlive the layout and stay as it is while the layout lives.
  explicit HeaderLayout(const Configuration& configuration);
  HeaderLayout(const HeaderLayout&) = delete;
  HeaderLayout& operator=(const HeaderLayout&) = delete;

  // The rows of directory i's header, into `rows` in place of what they held: the templates
  // with the titles, the directory's number and description, the counts, the date and the
  // colour codes placed into them. It takes from the text space what making the rows from
  // their templates and taking each colour code as the first four characters of its line
  // would take, in the same order, and raises 14 "Out of string space" at the same step.
  void Build(int i, const CountTexts& counts, std::string_view date, HeaderRows& rows) const;

 private:
  const Configuration& configuration_;
  std::uint64_t id_;                       // tells this layout's bytes from another's
  HeaderRowBytes prepared_;                // the rows with everything but the directory's own
  std::array<std::size_t, 5> code_sizes_;  // frame, pattern, title, value, label
  std::size_t codes_room_;                 // their sum
};

}  // namespace zul
