/* How the page cache holds a file: the share of its bytes that are cached, and of those the
 * share held in large folios (pieces of more than one 4 KiB page), as the kernel's page flags
 * tell them. What mapping a listing costs depends on it: a large folio can be mapped with one
 * page-table entry per 2 MiB, a 4 KiB page needs one of its own.
 *
 *   page_state FILE    prints "cached P% large Q% (average folio K KiB)", or why it cannot
 *
 * Reading the page flags (/proc/self/pagemap's frame numbers and /proc/kpageflags) needs the
 * administrator's rights; without them it says so and exits with 2. Only pages already cached
 * are looked at: a page that is not cached is never read in, so the state found is left as it
 * was. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kChunk = 2 * 1024 * 1024 };
#define KPF_COMPOUND_HEAD 15
#define KPF_COMPOUND_TAIL 16

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: page_state FILE\n");
    return 2;
  }
  const int fd = open(argv[1], O_RDONLY);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) {
    perror(argv[1]);
    return 2;
  }
  const int pagemap = open("/proc/self/pagemap", O_RDONLY);
  const int flags = open("/proc/kpageflags", O_RDONLY);
  if (pagemap < 0 || flags < 0) {
    printf("page flags not readable (needs the administrator's rights)\n");
    return 2;
  }
  const long page = sysconf(_SC_PAGESIZE);
  uint64_t pages = 0, cached = 0, large = 0, heads = 0, no_frame = 0;
  unsigned char residency[kChunk / 4096];
  uint64_t entries[kChunk / 4096];
  for (off_t at = 0; at < status.st_size; at += kChunk) {
    const size_t length =
        status.st_size - at < (off_t)kChunk ? (size_t)(status.st_size - at) : (size_t)kChunk;
    const size_t n = (length + (size_t)page - 1) / (size_t)page;
    volatile const unsigned char* base = mmap(NULL, length, PROT_READ, MAP_SHARED, fd, at);
    if (base == MAP_FAILED || mincore((void*)base, length, residency) != 0) {
      perror("mapping");
      return 2;
    }
    /* Map the cached pages only, by touching them: a fault maps a page the cache holds and
     * reads nothing in for those it does not. */
    for (size_t k = 0; k < n; ++k) {
      if (residency[k] & 1) (void)base[k * (size_t)page];
    }
    const off_t slot = (off_t)((uintptr_t)base / (uintptr_t)page) * 8;
    if (pread(pagemap, entries, n * 8, slot) != (ssize_t)(n * 8)) {
      perror("/proc/self/pagemap");
      return 2;
    }
    for (size_t k = 0; k < n; ++k) {
      ++pages;
      if (!(residency[k] & 1)) continue;
      ++cached;
      const uint64_t frame = entries[k] & ((UINT64_C(1) << 55) - 1);
      if (!(entries[k] >> 63) || frame == 0) {
        ++no_frame; /* no frame number given: not the administrator */
        continue;
      }
      uint64_t kflags = 0;
      if (pread(flags, &kflags, 8, (off_t)(frame * 8)) != 8) {
        perror("/proc/kpageflags");
        return 2;
      }
      if (kflags & (UINT64_C(1) << KPF_COMPOUND_HEAD)) ++heads;
      if (kflags & ((UINT64_C(1) << KPF_COMPOUND_HEAD) | (UINT64_C(1) << KPF_COMPOUND_TAIL))) {
        ++large;
      }
    }
    munmap((void*)base, length);
  }
  if (cached > 0 && no_frame == cached) {
    printf("page flags not readable (needs the administrator's rights)\n");
    return 2;
  }
  const uint64_t small = cached - no_frame - large;
  const uint64_t folios = heads + small;
  printf("cached %.1f%% large %.1f%% (average folio %.0f KiB)\n",
         pages ? 100.0 * (double)cached / (double)pages : 0.0,
         cached ? 100.0 * (double)large / (double)cached : 0.0,
         folios ? (double)(cached - no_frame) * (double)page / 1024.0 / (double)folios : 0.0);
  return 0;
}
