#include "companion/colours_command.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "companion/html_rendering.h"
#include "companion/standard_error.h"

namespace zul {

void DrawColourGrid(HeaderSink& sink) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  for (std::uint8_t background = 0; background < 16; ++background) {
    for (std::uint8_t foreground = 0; foreground < 16; ++foreground) {
      if (foreground > 0) {
        sink.Colour(kStartAttribute);
        sink.Text(" ");
      }
      // The code is shown as text: handed to the sink, not to the scanner that obeys codes.
      const char code[] = {'@', 'X', kHexDigits[background], kHexDigits[foreground]};
      sink.Colour({background, foreground});
      sink.Text({code, sizeof code});
    }
    sink.RowEnd();
  }
}

int RunColours(const ColoursRequest& request, ColourMode mode, std::FILE* output) {
  std::string drawn;
  if (request.html) {
    HtmlRenderer html(request.blink, drawn);
    html.StartPage("Colour codes");
    html.StartFile("Colour codes @Xbf: b the background (row), f the foreground (column)");
    DrawColourGrid(html);
    html.EndFile();
    html.EndPage();
  } else {
    TerminalRenderer terminal(mode, request.blink, drawn);
    terminal.StartFile();
    DrawColourGrid(terminal);
    terminal.EndFile();
  }
  errno = 0;
  const bool written = std::fwrite(drawn.data(), 1, drawn.size(), output) == drawn.size() &&
                       std::fflush(output) == 0;
  if (written) return 0;
  // A reader that went away (a pager quit early) is no news to the user.
  if (errno != EPIPE) {
    ReportProblem(std::string("standard output: ") +
                  (errno != 0 ? std::strerror(errno) : "write error"));
  }
  return 1;
}

}  // namespace zul
