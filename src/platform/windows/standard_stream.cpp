#include <windows.h>
// The C library's own: the system handle behind a stream.
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "platform/console_text_writer.h"
#include "platform/standard_stream.h"

namespace zul {
namespace {

// A stream's console, found once: standard output and standard error stay where they are
// for the whole run.
struct StreamConsole {
  std::FILE* stream = nullptr;
  HANDLE console = nullptr;  // nullptr when the stream is no console
  std::optional<ConsoleTextWriter> writer;
};

StreamConsole& ConsoleOf(std::FILE* stream) {
  static StreamConsole streams[2];
  for (StreamConsole& known : streams) {
    if (known.stream == stream) return known;
  }
  StreamConsole& slot = streams[stream == stderr ? 1 : 0];
  slot = StreamConsole{};
  slot.stream = stream;
  const int descriptor = _fileno(stream);
  const auto handle =
      descriptor >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)) : INVALID_HANDLE_VALUE;
  DWORD mode = 0;
  if (handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode) != 0) {
    slot.console = handle;
    slot.writer.emplace([handle](std::u16string_view units) -> std::size_t {
      const auto n = static_cast<DWORD>(std::min<std::size_t>(units.size(), 16384));
      DWORD written = 0;
      if (WriteConsoleW(handle, reinterpret_cast<const wchar_t*>(units.data()), n, &written,
                        nullptr) == 0) {
        return 0;
      }
      return written;
    });
  }
  return slot;
}

}  // namespace

bool WriteStandardStream(std::FILE* stream, std::string_view utf8) {
  StreamConsole& target = ConsoleOf(stream);
  if (target.console == nullptr) {
    return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
  }
  // What went through the stream before must show first.
  if (std::fflush(stream) != 0) return false;
  if (target.writer->Write(utf8)) return true;
  errno = EIO;
  return false;
}

}  // namespace zul
