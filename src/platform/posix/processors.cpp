// How many processors a run may keep busy on Linux: its affinity, within its CPU quota.

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/posix/platform.h"

namespace zul {
namespace {

// The processors of the affinity mask; 1 where the system does not tell.
unsigned AffinityProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

// A small file of the system's as text, read whole without the streams' buffers and locale:
// "" where it cannot be read.
std::string SmallFile(const char* path) {
  std::string text;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[512];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0 && text.size() < 65536;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

// The whole processors' worth of time that a control group's cpu.max allows ("max 100000"
// for none, "150000 100000" for one and a half, which is one whole): 0 for no quota, or a
// file that cannot be read.
unsigned QuotaProcessors(const std::string& cpu_max) {
  const std::string text = SmallFile(cpu_max.c_str());
  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos) return 0;
  std::int64_t quota = 0;
  std::int64_t period = 0;
  const char* const end = text.data() + text.size();
  if (std::from_chars(text.data(), text.data() + blank, quota).ec != std::errc() ||
      std::from_chars(text.data() + blank + 1, end, period).ec != std::errc() || quota <= 0 ||
      period <= 0) {
    return 0;  // "max", or nothing this reading knows
  }
  return static_cast<unsigned>(std::clamp<std::int64_t>(quota / period, 1, 1 << 20));
}

// The process's control group in the unified hierarchy ("0::/user.slice/..."), "" where there
// is none.
std::string ControlGroup() {
  const std::string text = SmallFile("/proc/self/cgroup");
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    if (line.substr(0, 3) == "0::") return std::string(line.substr(3));
    at = end + 1;
  }
  return {};
}

}  // namespace

unsigned PosixPlatform::Processors() {
  unsigned processors = AffinityProcessors();
  // Every group from the process's own up to the root may hold a quota; the smallest rules.
  std::string group = ControlGroup();
  while (!group.empty() && group.front() == '/') {
    const std::string base = "/sys/fs/cgroup" + (group == "/" ? std::string() : group);
    if (const unsigned quota = QuotaProcessors(base + "/cpu.max"); quota != 0) {
      processors = std::min(processors, quota);
    }
    if (group == "/") break;
    const std::size_t slash = group.rfind('/');
    group = slash == 0 ? "/" : group.substr(0, slash);
  }
  return std::max(processors, 1u);
}

}  // namespace zul
