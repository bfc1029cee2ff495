/* Runs one command once and tells how long it took and how much memory it held:
 *
 *   timer [-o FILE] -- COMMAND [ARGS...]
 *
 * prints "SECONDS PEAK_RSS_KIB EXIT_STATUS" on one line. The command's standard output goes
 * to FILE (default /dev/null), its standard input is /dev/null. The time is the wall time
 * from just before the start to the end of the wait; the peak is the kernel's high-water
 * mark of the command's resident memory. */
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

int main(int argc, char** argv) {
  const char* out = "/dev/null";
  int k = 1;
  if (k + 1 < argc && strcmp(argv[k], "-o") == 0) {
    out = argv[k + 1];
    k += 2;
  }
  if (k >= argc || strcmp(argv[k], "--") != 0 || k + 1 >= argc) {
    fprintf(stderr, "usage: timer [-o FILE] -- COMMAND [ARGS...]\n");
    return 2;
  }
  char** command = argv + k + 1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0666);

  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid;
  const int failed = posix_spawnp(&pid, command[0], &actions, NULL, command, environ);
  if (failed != 0) {
    fprintf(stderr, "timer: %s: %s\n", command[0], strerror(failed));
    return 127;
  }
  int status = 0;
  struct rusage usage;
  if (wait4(pid, &status, 0, &usage) < 0) {
    perror("timer");
    return 1;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  const double seconds =
      (double)(end.tv_sec - start.tv_sec) + (double)(end.tv_nsec - start.tv_nsec) / 1e9;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  printf("%.6f %ld %d\n", seconds, usage.ru_maxrss, code);
  return 0;
}
