#include "companion/colour_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace zul {
namespace {

using testing::Shown;

// What the scanner said, as one text: shown bytes as they are, a code as {BF} with its two
// digits, a row end as |. Text that arrives in several pieces reads as one.
class RecordingSink final : public HeaderSink {
 public:
  void Text(std::string_view cp437) override { said_ += cp437; }
  void Colour(Attribute attribute) override {
    static constexpr char kHex[] = "0123456789ABCDEF";
    said_ += '{';
    said_ += kHex[attribute.background];
    said_ += kHex[attribute.foreground];
    said_ += '}';
  }
  void RowEnd() override { said_ += '|'; }
  [[nodiscard]] const std::string& said() const { return said_; }

 private:
  std::string said_;
};

// The bytes fed in the given pieces.
std::string Scan(const std::vector<std::string_view>& pieces) {
  RecordingSink sink;
  ColourCodeScanner scanner(sink);
  for (const auto piece : pieces) scanner.Feed(piece);
  scanner.Finish();
  return sink.said();
}

struct ScanCase {
  std::string_view bytes;
  std::string_view said;
};

const ScanCase kScanCases[] = {
    // Codes.
    {"@X1Fab", "{1F}ab"},
    {"ab@X1F", "ab{1F}"},  // a code at the very end of the file
    {"@X0A@X1B", "{0A}{1B}"},
    {"@X00@XFF", "{00}{FF}"},
    {"a@X1F\r\nb", "a{1F}|b"},  // a code at the very end of a row
    // Text that is not a code is shown as it stands.
    {"@X1f", "@X1f"},  // digits are upper case only
    {"@x1F", "@x1F"},
    {"@X1G", "@X1G"},
    {"@XG1", "@XG1"},
    {"@X-1", "@X-1"},
    {"@X 1F", "@X 1F"},
    {"@", "@"},  // cut short by the end of the file
    {"@X", "@X"},
    {"@X1", "@X1"},
    {"@X1\r\n", "@X1|"},  // cut short by the end of the row
    {"@X\rF0", "@X|F0"},
    {"a@b", "a@b"},
    // An "@" that ends a failed code may start the next one.
    {"@@X07", "@{07}"},
    {"@X@X07", "@X{07}"},
    {"@X1@X07", "@X1{07}"},
    {"@X1@", "@X1@"},
    // Row ends: CR LF, a lone CR, a lone LF.
    {"a\r\nb", "a|b"},
    {"a\rb", "a|b"},
    {"a\nb", "a|b"},
    {"a\n\rb", "a||b"},
    {"a\r\rb", "a||b"},
    {"a\r\n\r\nb", "a||b"},
    {"a\r\r\nb", "a||b"},
    {"\r", "|"},
    {"a\r", "a|"},
    {"a\r\n", "a|"},
    {"", ""},
    // Every other byte is text, control bytes too.
    {std::string_view("\x1b[31m\0\x07\x7f\xff", 9), std::string_view("\x1b[31m\0\x07\x7f\xff", 9)},
    {"\x1a@X07z", "\x1a{07}z"},  // Ctrl-Z ends nothing here
};

TEST(ColourCodeScanner, ReadsCodesTextAndRowEnds) {
  for (const auto& c : kScanCases) {
    EXPECT_EQ(Scan({c.bytes}), c.said) << "for " << Shown(c.bytes);
  }
}

// A file is read in pieces of a fixed size, so a code or a CR LF may be cut anywhere: the
// result is the same for every cut, and for bytes fed one at a time.
TEST(ColourCodeScanner, PiecesCutAnywhereReadTheSame) {
  for (const auto& c : kScanCases) {
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      EXPECT_EQ(Scan({c.bytes.substr(0, cut), c.bytes.substr(cut)}), c.said)
          << "for " << Shown(c.bytes) << " cut at " << cut;
    }
    std::vector<std::string_view> bytes;
    for (std::size_t at = 0; at < c.bytes.size(); ++at) bytes.push_back(c.bytes.substr(at, 1));
    EXPECT_EQ(Scan(bytes), c.said) << "for " << Shown(c.bytes) << " a byte at a time";
  }
}

TEST(ColourCodeScanner, EveryCodeNamesItsBackgroundAndForeground) {
  const std::string digits = "0123456789ABCDEF";
  for (const char background : digits) {
    for (const char foreground : digits) {
      const std::string code = std::string("@X") + background + foreground;
      EXPECT_EQ(Scan({code}), "{" + code.substr(2) + "}");
    }
  }
}

TEST(HexColour, IsSixUpperCaseDigits) {
  EXPECT_EQ(HexColour(kCgaPalette[6]), "AA5500");
  EXPECT_EQ(HexColour(kCgaPalette[9]), "5555FF");
  EXPECT_EQ(HexColour({0x01, 0xAB, 0xFF}), "01ABFF");
}

}  // namespace
}  // namespace zul
