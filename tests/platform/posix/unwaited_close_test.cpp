// A descriptor closed without waiting is closed at once for the run, leaves nothing of its
// own open, and what it named is still released: a pipe's reader sees the end of its data.
// (Not tried on watch instances by the thousand: those count against the user's instances,
// which other programs, and the tests beside this one, need.)

#include "platform/posix/unwaited_close.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace zul {
namespace {

int OpenDescriptors() {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  int count = 0;
  while (readdir(folder) != nullptr) ++count;
  closedir(folder);
  return count;
}

TEST(UnwaitedClose, ClosesAtOnceAndReleasesInTheEnd) {
  for (int round = 0; round < 3; ++round) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int before = OpenDescriptors();
    CloseUnwaited(ends[1]);
    errno = 0;
    EXPECT_EQ(fcntl(ends[1], F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(OpenDescriptors(), before - 1);
    // The reader sees the end once the last reference to the writing end is gone, however
    // late the kernel lets it go.
    pollfd reader{ends[0], POLLIN, 0};
    ASSERT_EQ(poll(&reader, 1, 10000), 1);
    char byte = 0;
    EXPECT_EQ(read(ends[0], &byte, 1), 0);
    close(ends[0]);
  }
}

}  // namespace
}  // namespace zul
