// How many processors a run may keep busy on Linux: its affinity, within its CPU quota.

#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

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

// The whole processors' worth of time that a control group's cpu.max allows ("max 100000"
// for none, "150000 100000" for one and a half, which is one whole): 0 for no quota, or a
// file that cannot be read.
unsigned QuotaProcessors(const std::string& cpu_max) {
  std::ifstream file(cpu_max);
  std::string quota;
  std::int64_t period = 0;
  if (!(file >> quota >> period) || quota == "max" || period <= 0) return 0;
  std::int64_t allowed = 0;
  try {
    allowed = std::stoll(quota);
  } catch (const std::exception&) {
    return 0;
  }
  return static_cast<unsigned>(std::clamp<std::int64_t>(allowed / period, 1, 1 << 20));
}

// The process's control group in the unified hierarchy ("0::/user.slice/..."), "" where there
// is none.
std::string ControlGroup() {
  std::ifstream file("/proc/self/cgroup");
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind("0::", 0) == 0) return line.substr(3);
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
