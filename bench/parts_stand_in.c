// A stand-in for the big listing's scan in N parts at once, to see whether parts past two pay:
// each part read through 2 MiB windows of its own, each populated as ZUL70 populates its
// views (MADV_POPULATE_READ), its LFs counted and, with a third argument, about the work the
// scanning kernel does for every window and line (CRs found and walked, the least byte kept).
//
//   cc -O2 -o parts_stand_in bench/parts_stand_in.c -lpthread
//   taskset -c 0-3 ./parts_stand_in LISTING PARTS [heavy]
#define _GNU_SOURCE
#include <fcntl.h>
#include <immintrin.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif
#define WIN (2u << 20)
static int fd;
static off_t size;
static int parts;
static int heavy;
struct part {
  off_t from, to;
  long lfs;
};
__attribute__((target("avx2"))) static long count(const unsigned char* p, size_t n) {
  long c = 0;
  size_t i = 0;
  __m256i lf = _mm256_set1_epi8(10), cr = _mm256_set1_epi8(13), z = _mm256_set1_epi8(26);
  __m256i least = _mm256_set1_epi8(-1);
  if (heavy)
    for (; i + 32 <= n; i += 32) {
      __m256i b = _mm256_loadu_si256((const __m256i*)(p + i));
      unsigned crs = _mm256_movemask_epi8(_mm256_cmpeq_epi8(b, cr));
      least = _mm256_min_epu8(least, _mm256_min_epu8(b, _mm256_xor_si256(b, z)));
      c += __builtin_popcount(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, lf)));
      while (crs) {
        unsigned k = __builtin_ctz(crs);
        crs &= crs - 1;
        if (i + k + 14 < n) c += p[i + k + 14] == ' ';
      }
    }
  for (; i + 32 <= n; i += 32)
    c += __builtin_popcount(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)(p + i)), lf)));
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(least, _mm256_setzero_si256())) == -5) c++;
  for (; i < n; ++i) c += p[i] == 10;
  return c;
}
static void* work(void* a) {
  struct part* pt = a;
  for (off_t at = pt->from; at < pt->to; at += WIN) {
    size_t n = (size_t)((pt->to - at) < WIN ? (pt->to - at) : WIN);
    void* v = mmap(0, n, PROT_READ, MAP_SHARED, fd, at);
    madvise(v, n, MADV_POPULATE_READ);
    pt->lfs += count(v, n);
    munmap(v, n);
  }
  return 0;
}
int main(int argc, char** argv) {
  parts = atoi(argv[2]);
  heavy = argc > 3;
  fd = open(argv[1], O_RDONLY);
  struct stat st;
  fstat(fd, &st);
  size = st.st_size;
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  struct part pt[16];
  pthread_t t[16];
  off_t each = (size / parts) / WIN * WIN;
  for (int i = 0; i < parts; ++i) {
    pt[i].from = i * each;
    pt[i].to = i == parts - 1 ? size : (i + 1) * each;
    pt[i].lfs = 0;
  }
  for (int i = 1; i < parts; ++i) pthread_create(&t[i], 0, work, &pt[i]);
  work(&pt[0]);
  long total = pt[0].lfs;
  for (int i = 1; i < parts; ++i) {
    pthread_join(t[i], 0);
    total += pt[i].lfs;
  }
  clock_gettime(CLOCK_MONOTONIC, &b);
  printf("%d parts: %ld LFs, %.1f ms\n", parts, total,
         ((b.tv_sec - a.tv_sec) * 1e9 + (b.tv_nsec - a.tv_nsec)) / 1e6);
}
