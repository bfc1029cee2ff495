// How many processors a run may keep busy on Linux: its affinity, within its CPU quota, as a
// container or a service's CPUQuota= sets it in either hierarchy of control groups.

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

// Whole processors' worth of a quota of `quota` microseconds every `period`: one and a half
// are one whole. 0 for no quota ("max", -1) or numbers that cannot be read.
unsigned WholeProcessors(std::string_view quota, std::string_view period) {
  std::int64_t allowed = 0;
  std::int64_t every = 0;
  while (!period.empty() && (period.back() == '\n' || period.back() == ' '))
    period.remove_suffix(1);
  while (!quota.empty() && (quota.back() == '\n' || quota.back() == ' ')) quota.remove_suffix(1);
  if (std::from_chars(quota.data(), quota.data() + quota.size(), allowed).ec != std::errc() ||
      std::from_chars(period.data(), period.data() + period.size(), every).ec != std::errc() ||
      allowed <= 0 || every <= 0) {
    return 0;
  }
  return static_cast<unsigned>(std::clamp<std::int64_t>(allowed / every, 1, 1 << 20));
}

// A unified hierarchy's cpu.max: "max 100000" for none, "150000 100000" for a quota.
unsigned UnifiedQuota(const std::string& folder) {
  const std::string text = SmallFile((folder + "/cpu.max").c_str());
  const std::size_t blank = text.find(' ');
  if (blank == std::string::npos) return 0;
  return WholeProcessors(std::string_view(text).substr(0, blank),
                         std::string_view(text).substr(blank + 1));
}

// The older cpu controller's pair of files: a quota of -1 for none.
unsigned ControllerQuota(const std::string& folder) {
  return WholeProcessors(SmallFile((folder + "/cpu.cfs_quota_us").c_str()),
                         SmallFile((folder + "/cpu.cfs_period_us").c_str()));
}

// The smallest quota of the group and of every group above it, each of which limits it.
unsigned QuotaAlong(const std::string& mount, std::string group,
                    unsigned (*quota_of)(const std::string&)) {
  unsigned smallest = 0;
  while (!group.empty() && group.front() == '/') {
    const unsigned quota = quota_of(mount + (group == "/" ? std::string() : group));
    if (quota != 0 && (smallest == 0 || quota < smallest)) smallest = quota;
    if (group == "/") break;
    const std::size_t slash = group.rfind('/');
    group = slash == 0 ? "/" : group.substr(0, slash);
  }
  return smallest;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace

unsigned PosixPlatform::Processors() {
  unsigned processors = AffinityProcessors();
  // The process's control groups, a line each: "0::/path" in the unified hierarchy, and
  // "4:cpu,cpuacct:/path" where the older cpu controller is mounted on its own.
  const std::string groups = SmallFile("/proc/self/cgroup");
  for (std::size_t at = 0; at < groups.size();) {
    std::size_t end = groups.find('\n', at);
    if (end == std::string::npos) end = groups.size();
    const std::string_view line(groups.data() + at, end - at);
    at = end + 1;
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string controllers(line.substr(first + 1, second - first - 1));
    const std::string group(line.substr(second + 1));
    unsigned quota = 0;
    if (controllers.empty()) {
      const std::string mount =
          Exists("/sys/fs/cgroup/cgroup.controllers") ? "/sys/fs/cgroup" : "/sys/fs/cgroup/unified";
      quota = QuotaAlong(mount, group, UnifiedQuota);
    } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
      quota = QuotaAlong("/sys/fs/cgroup/" + controllers, group, ControllerQuota);
    }
    if (quota != 0) processors = std::min(processors, quota);
  }
  return std::max(processors, 1u);
}

}  // namespace zul
