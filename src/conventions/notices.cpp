/*
 * Builds the texts a run shows about its files: notices of odd input, the descriptions inside
 * them, and the reasons a file operation failed. A notice is put together from a head naming
 * program and file, then the matter itself, then a line feed, while the description functions
 * return the bare wording without head or line feed. Names placed inside suggested commands are
 * quoted for the shell first, and the finished command or description passes through Printable
 * afterwards. Nothing is written out here and no state is kept: each function returns a string for
 * its caller to use.
 */
#include "conventions/notices.h"

#include <cmath>
#include <string_view>

#include "conventions/number_conversion.h"
#include "conventions/printable_text.h"
#include "conventions/run_time_condition.h"

namespace zul {
namespace {

// The file a notice is about: its name, and where it is on disk.
std::string Place(std::string_view name, std::string_view disk_path) {
  // The names come from the configuration and the folder's path: shown, never obeyed.
  std::string head = Printable(name);
  // An empty disk path leaves the name alone; otherwise the result has the form "NAME (path)".
  if (!disk_path.empty()) {
    head += " (";
    head += Printable(disk_path);
    head += ')';
  }
  return head;
}

std::string Head(std::string_view program, std::string_view name, std::string_view disk_path) {
  return std::string(program) + ": " + Place(name, disk_path) + ": ";
}

// A name as one word of a shell's command line: as it stands when it holds nothing a shell
// reads otherwise, else in single quotes.
std::string ShellWord(std::string_view name) {
  constexpr std::string_view kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+";
  // An empty name must be quoted too: unquoted it would vanish from the command line, while ''
  // still stands as one word.
  if (!name.empty() && name.find_first_not_of(kPlain) == std::string_view::npos) {
    return std::string(name);
  }
  std::string word = "'";
  for (const char c : name) {
    if (c == '\'') {
      // A single quote cannot stand inside single quotes, so the quoting is closed, an escaped
      // quote added and the quoting opened again: a'b becomes 'a'\''b'.
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

// A whole number with its thousands grouped ("3,456,789"); any other (a size such as
// "   1.5E3" gives one) in the plain decimal form.
std::string GroupedNumber(double value) {
  // NaN fails the first comparison and infinity the second, so both leave here. What remains is a
  // whole number below 1e15, which a double holds exactly and the cast below can take. A fraction
  // comes out with six decimals: 1.5 gives "1.500000".
  if (value != std::floor(value) || std::fabs(value) >= 1e15) return std::to_string(value);
  const auto whole = static_cast<long long>(std::fabs(value));
  const std::string digits = std::to_string(whole);
  std::string grouped = value < 0 ? "-" : "";
  for (std::size_t k = 0; k < digits.size(); ++k) {
    // A comma goes in wherever the digits still to come are a multiple of three: "3456789" has
    // seven, so commas fall before k = 1 and k = 4. The sign is kept out of `digits`, so it never
    // shifts the groups.
    if (k > 0 && (digits.size() - k) % 3 == 0) grouped += ',';
    grouped += digits[k];
  }
  return grouped;
}

}  // namespace

std::string RemoveMarkCommand(std::string_view name) {
  // The doubled backslashes reach sed as \xEF\xBB\xBF, and the leading 1 with ^ confines the
  // removal to the start of the first line.
  return "sed -i '1s/^\\xEF\\xBB\\xBF//' " + ShellWord(name);
}

std::string WideSizeDescription(std::uint64_t count, const kernels::WideSize& first) {
  // The number is worked out from `field`, while `shown` is only for display and may have been
  // cut, so the two must not be exchanged.
  const std::string_view field(first.field, first.field_length);
  std::string shown(first.shown, first.shown_length);
  if (first.shown_cut) shown += "...";
  std::string counted;
  try {
    counted = GroupedNumber(NumericValue(field));
  } catch (const RunTimeCondition&) {
    counted = "\"" + std::string(field) + "\"";  // the run stopped there; never reached
  }
  const std::string number = std::to_string(first.line);
  std::string text;
  if (count == 1) {
    text = "line " + number + "'s size \"" + shown + "\" runs past columns 15 to 21, so " +
           counted + " is counted";
  } else {
    text = std::to_string(count) +
           " lines have a size that runs past columns 15 to 21; the first, line " + number +
           "'s \"" + shown + "\", is counted as " + counted;
  }
  return text + "; only columns 15 to 21 are read, so a size must fit in them";
}

std::string WideSizeNotice(std::string_view program, std::string_view name,
                           std::string_view disk_path, std::uint64_t count,
                           const kernels::WideSize& first) {
  // The line feed is added after Printable has run, so it stays outside that conversion.
  return Head(program, name, disk_path) + Printable(WideSizeDescription(count, first)) + "\n";
}

std::string Utf8LineDescription(int line, std::string_view role) {
  return "line " + std::to_string(line) + ", " + std::string(role) +
         ", looks like UTF-8, but a header's text is code page 437, where its letters beyond "
         "ASCII show as other characters; save ZUL.CFG as code page 437, or convert it with "
         "iconv -f UTF-8 -t CP437 ZUL.CFG > ZUL.437 && mv ZUL.437 ZUL.CFG";
}

std::string Utf8LineNotice(std::string_view program, std::string_view name,
                           std::string_view disk_path, int line, std::string_view role) {
  return Head(program, name, disk_path) + Printable(Utf8LineDescription(line, role)) + "\n";
}

std::string LfLineEndsNotice(std::string_view program, std::string_view name,
                             std::string_view disk_path, std::uint64_t lines) {
  return Head(program, name, disk_path) +
         "LF line ends; only CR ends a line here, so it was read as " + std::to_string(lines) +
         (lines == 1 ? " line\n" : " lines\n");
}

std::string ByteOrderMarkNotice(std::string_view program, std::string_view name,
                                std::string_view disk_path, std::string_view effect) {
  return Head(program, name, disk_path) + "starts with a UTF-8 byte-order mark, so " +
         std::string(effect) + "; remove the mark with " + Printable(RemoveMarkCommand(name)) +
         "\n";
}

std::string FailureReason(FileSystem& platform, const FileFailure& failure) {
  // Code 0 means there is no system error to look up, so the failure's own refusal text is the
  // whole reason.
  if (failure.code == 0) return failure.refusal;
  std::string words = platform.Reason(failure.code);
  if (!failure.writing) return words;
  // A refusal for permissions says which one it is, and how the sysop mends it.
  const WriteRefusal why = platform.ExplainWriteRefusal(failure.full_name, failure.code);
  // Only the commands take this quoted form; the sentence about a folder names why.path as it
  // stands.
  const std::string path = ShellWord(why.path);
  switch (why.kind) {
    case WriteRefusal::Kind::kUnknown:
      break;
    case WriteRefusal::Kind::kOwnedByAnother:
      words += ": it belongs to " + why.owner + ", and the run's user is " + why.user +
               "; give it to " + why.user + " with chown " + ShellWord(why.user) + " " + path;
      break;
    case WriteRefusal::Kind::kNobodyMayWrite:
      words +=
          ": nobody may write it, so it is read-only, for root too; make it writable with "
          "chmod u+w " +
          path;
      break;
    case WriteRefusal::Kind::kOwnerMayNotWrite:
      words += ": its owner, " + why.owner +
               ", may not write it; make it writable with chmod u+w " + path;
      break;
    case WriteRefusal::Kind::kFolderRefusesNewFile:
      words += ": the folder " + why.path + " refuses a new file to " + why.user;
      // Changing the owner helps only where the folder belongs to someone else; where the user
      // already owns it, the write permission is what has to be added.
      if (why.owner != why.user) {
        words += " (it belongs to " + why.owner + "); give it to " + why.user + " with chown " +
                 ShellWord(why.user) + " " + path;
      } else {
        words += "; let its owner write there with chmod u+w " + path;
      }
      break;
  }
  return words;
}

std::string FailedFileNotice(std::string_view program, std::string_view name,
                             std::string_view disk_path, std::string_view reason) {
  return std::string(program) + ": " + FailedFilePlace(name, disk_path, reason) + "\n";
}

// Leaves out the program's name and the line feed, so the text can also stand inside a longer
// message. The reason is made printable here, since FailureReason returns paths and user names
// unconverted.
std::string FailedFilePlace(std::string_view name, std::string_view disk_path,
                            std::string_view reason) {
  return Place(name, disk_path) + ": " + Printable(reason);
}

}  // namespace zul
