#include "platform/posix/unwaited_close.h"

#include <sys/syscall.h>
#include <unistd.h>

#if defined(__NR_io_uring_setup) && defined(__NR_io_uring_register)
#include <linux/io_uring.h>
#endif

namespace zul {

void CloseUnwaited(int descriptor) {
#if defined(__NR_io_uring_setup) && defined(__NR_io_uring_register)
  io_uring_params parameters{};
  const long ring = syscall(__NR_io_uring_setup, 1, &parameters);
  if (ring >= 0) {
    const int files[] = {descriptor};
    (void)syscall(__NR_io_uring_register, ring, IORING_REGISTER_FILES, files, 1);
    // Where the ring took its reference, that one is the last once this close is done; where
    // it did not, this close is a plain one.
    (void)close(descriptor);
    (void)close(static_cast<int>(ring));
    return;
  }
#endif
  (void)close(descriptor);
}

}  // namespace zul
