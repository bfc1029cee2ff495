/*
 * Turns a configuration that has already been read into sentences about what looks wrong in it,
 * and changes nothing. The checks work by line number: the lines after the directories are found
 * at fixed offsets from N, the directory count, so one offset tells whether a line is missing,
 * empty or malformed. A missing line is told once, in the sentence on missing lines, and the later
 * checks of the title and the colours pass over it. The file system is asked only about a path
 * prefix that ends without a separator.
 */
#include "companion/configuration_warnings.h"

#include <string_view>
#include <utility>

#include "companion/colour_codes.h"
#include "companion/counted_words.h"
#include "companion/name_lookup.h"
#include "conventions/notices.h"
#include "platform/host_names.h"

namespace zul {
namespace {

// The doubled backslash puts the two characters \r in the message, for sed to interpret when the
// command is pasted.
constexpr std::string_view kConvertHint = "convert it with unix2dos, or sed -i 's/$/\\r/'";

struct LineRole {
  int offset;  // from N
  std::string_view role;
};
// The order here is the order in which missing roles are listed and colour warnings given.
constexpr LineRole kColourLines[] = {{kFrameColourLine, "the frame colour"},
                                     {kPatternColourLine, "the pattern colour"},
                                     {kTitleColourLine, "the title colour"},
                                     {kValueColourLine, "the value colour"},
                                     {kLabelColourLine, "the label colour"}};

}  // namespace

std::vector<std::string> ConfigurationWarnings(FileSystem& dry,
                                               const Configuration& configuration) {
  std::vector<std::string> warnings;
  const int n = configuration.directory_count;
  const int lines = configuration.lines.last_slot();
  // With no directories the run writes no header, so this is the only warning given and the checks
  // below are skipped.
  if (n == 0) {
    std::string_view first = configuration.Line(1).view();
    // An editor's byte-order mark hides the number from the run.
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    // The mark is three bytes that an editor does not show, so it is cut from the quoted text and
    // named in words instead: a line of the mark and "3" is quoted as "3".
    const bool marked = first.starts_with(kMark);
    if (marked) first.remove_prefix(kMark.size());
    warnings.push_back(
        "line 1, \"" + std::string(first) + "\"" +
        (marked ? " after a UTF-8 byte-order mark" : "") +
        ", gives 0 directories: the run would write no header" +
        (marked ? "; remove the mark with " + RemoveMarkCommand(kConfigurationFileName) : ""));
    return warnings;
  }
  if (lines < n + kLabelColourLine) {
    std::vector<std::string_view> missing;
    const std::pair<int, std::string_view> roles[] = {{n + kListingPathLine, "the path prefix"},
                                                      {n + kTitleLine, "the title"},
                                                      {n + kSubtitleLine, "the subtitle"}};
    for (const auto& [line, role] : roles) {
      if (line > lines) missing.push_back(role);
    }
    for (const auto& colour : kColourLines) {
      if (n + colour.offset > lines) missing.push_back(colour.role);
    }
    std::string said;
    for (std::size_t k = 0; k < missing.size(); ++k) {
      // A comma between roles, but "and" before the last: three give "a, b and c", two give "a and
      // b".
      if (k > 0) said += k + 1 == missing.size() ? " and " : ", ";
      said += missing[k];
    }
    warnings.push_back(std::string(kConfigurationFileName) + " has " +
                       Plural(static_cast<std::size_t>(lines), "line", "lines") + ", and " +
                       Plural(static_cast<std::size_t>(n), "directory", "directories") + " take " +
                       std::to_string(n + kLabelColourLine) + " (N + 9): " + said +
                       (missing.size() == 1 ? " is" : " are") + " missing, so empty");
  }
  const std::string_view prefix = configuration.listing_path.view();
  // The emptiness test comes first, since back() needs a character. Both slashes and a drive's
  // colon count as separators on any host. A prefix "UP" would make the listing "UPDIR1".
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/' && prefix.back() != ':') {
    std::string warning = "line " + std::to_string(n + kListingPathLine) + ", the path prefix \"" +
                          std::string(prefix) + "\", ends without a separator: the listings are " +
                          std::string(prefix) + "DIR1 and so on, not files in a folder " +
                          std::string(prefix);
    // Looking up the prefix as if it were a file gives this error when a folder has that name, a
    // strong hint that the folder was meant.
    if (Look(dry, prefix).found.error == OsError::kIsDirectory) {
      warning +=
          ", though there is one: \"" + std::string(prefix) + kHostSeparator + "\" reads from it";
    }
    warnings.push_back(std::move(warning));
  }
  // Only the first such line is told, however many there are.
  if (const auto utf8 = FirstUtf8TextLine(configuration)) {
    warnings.push_back(Utf8LineDescription(utf8->line, utf8->role));
  }
  if (n + kTitleLine <= lines && configuration.title.empty()) {
    warnings.push_back("line " + std::to_string(n + kTitleLine) + ", the title, is empty");
  }
  for (const auto& colour : kColourLines) {
    const int line = n + colour.offset;
    if (line > lines) continue;
    const std::string_view code = configuration.Line(line).view();
    // Tested before the code itself, because an empty line is no colour code either and would get
    // the wrong explanation.
    if (code.empty()) {
      warnings.push_back("line " + std::to_string(line) + ", " + std::string(colour.role) +
                         ", is empty: the header keeps blanks where its code would go");
    } else if (!ColourCodeAttribute(code)) {
      // Only the first four characters decide: "@X1F" with more text after it passes, "@x1f" is
      // warned about. A shorter line is quoted whole, as substr stops at its end.
      warnings.push_back("line " + std::to_string(line) + ", " + std::string(colour.role) + ", \"" +
                         std::string(code.substr(0, 4)) +
                         "\", is not a colour code (@X and two upper-case hexadecimal digits): "
                         "a display shows it as text");
    }
  }
  return warnings;
}

// The caller passes the count that reading by CR gave, which shows the user how the file was
// misread.
std::string LfWarning(std::uint64_t lines) {
  return "LF line ends: only CR ends a line here, so it was read as " +
         Plural(lines, "line", "lines") + "; " + std::string(kConvertHint);
}

}  // namespace zul
