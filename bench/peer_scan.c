/* The plain C peer: what the machine allows for the same figures and the same file work.
 *
 * Reads ZUL.CFG (the count of directories on line 1, the path prefix on line N + 2), then for
 * every directory: reads its listing in large blocks, finds line ends with memchr, counts
 * the lines that start with neither a blank nor "%" (and are not empty), and adds the digits
 * of their columns 15 to 21; writes the two figures to a scratch file and reads them back;
 * writes a 702-byte header; prints one progress line. It knows none of the finer reading
 * rules (NUL, Ctrl-Z, LF before CR, the general numeric forms): it is right for the
 * benchmark's listings, which hold none of them, and that is all it is for.
 *
 * Its files have names of their own (DIR<n>.PHD, PCOUNT), so that it can run beside the
 * programs in one workload without touching their headers. */
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kBlock = 128 * 1024, kLongestLine = 64 * 1024 };

static void Fail(const char* what) {
  perror(what);
  exit(1);
}

/* Columns 15 to 21 of a line that reaches column 21, when they hold blanks and then digits:
 * one 64-bit load (from column 14, so that it stays inside the line), no branch per byte.
 * Anything else is left to the byte loop. Little-endian machines only. */
static int RightAligned(const char* line, int64_t* size) {
  uint64_t word;
  memcpy(&word, line + 13, sizeof word);
  word >>= 8;
  const uint64_t t = word ^ 0x0030303030303030ull;
  const uint64_t not_digit =
      (((t & 0x007F7F7F7F7F7F7Full) + 0x0076767676767676ull) | t) & 0x0080808080808080ull;
  const uint64_t before = (not_digit >> 7) * 0xFF;
  if (((before & (before + 1)) | ((word ^ 0x0020202020202020ull) & before)) != 0) return 0;
  uint64_t v = (t & ~before & 0x000F0F0F0F0F0F0Full) << 8;
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFull;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFull;
  v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFull;
  *size = (int64_t)v;
  return 1;
}

/* The digits of columns 15 to 21, after blanks and an optional sign. */
static int64_t Size(const char* p, size_t length) {
  int64_t size = 0;
  if (length >= 21 && RightAligned(p, &size)) return size;
  int negative = 0;
  size_t k = 14;
  const size_t last = length < 21 ? length : 21;
  while (k < last && p[k] == ' ') ++k;
  if (k < last && (p[k] == '-' || p[k] == '+')) negative = p[k] == '-', ++k;
  for (; k < last && p[k] >= '0' && p[k] <= '9'; ++k) size = size * 10 + (p[k] - '0');
  return negative ? -size : size;
}

static void Scan(const char* path, uint64_t* count, int64_t* sum) {
  static char buffer[kLongestLine + kBlock];
  const int fd = open(path, O_RDONLY);
  if (fd < 0) Fail(path);
  uint64_t n = 0;
  int64_t total = 0;
  size_t kept = 0; /* bytes of an unfinished line at the buffer's start */
  for (;;) {
    const ssize_t got = read(fd, buffer + kept, kBlock);
    if (got < 0) Fail(path);
    const char* p = buffer;
    const char* const end = buffer + kept + (size_t)got;
    for (;;) {
      const char* lf = memchr(p, '\n', (size_t)(end - p));
      if (lf == NULL) {
        if (got == 0)
          lf = end; /* the last line, without a line end */
        else
          break;
      }
      const char* line_end = lf > p && lf[-1] == '\r' ? lf - 1 : lf;
      const size_t length = (size_t)(line_end - p);
      if (length > 0 && p[0] != ' ' && p[0] != '%') {
        ++n;
        total += Size(p, length);
      }
      if (lf == end) break;
      p = lf + 1;
    }
    if (got == 0) break;
    kept = (size_t)(end - p);
    if (kept > kLongestLine) {
      fprintf(stderr, "%s: a line longer than %d bytes\n", path, kLongestLine);
      exit(1);
    }
    memmove(buffer, p, kept);
  }
  close(fd);
  *count = n;
  *sum = total;
}

static void WriteFile(const char* path, const char* bytes, size_t length) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) Fail(path);
  if (write(fd, bytes, length) != (ssize_t)length) Fail(path);
  if (close(fd) != 0) Fail(path);
}

static void ReadBack(const char* path, char* into, size_t size) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) Fail(path);
  ssize_t got;
  while ((got = read(fd, into, size)) > 0) {
  }
  if (got < 0) Fail(path);
  close(fd);
}

/* Line k (from 1) of the configuration, without its line end; "" past the end. */
static const char* ConfigLine(char* config, size_t length, int k) {
  static char line[4096];
  const char* p = config;
  const char* end = config + length;
  for (int at = 1; p < end; ++at) {
    const char* cr = memchr(p, '\r', (size_t)(end - p));
    const char* stop = cr != NULL ? cr : end;
    if (at == k) {
      size_t n = (size_t)(stop - p);
      if (n >= sizeof line) n = sizeof line - 1;
      memcpy(line, p, n);
      line[n] = '\0';
      return line;
    }
    p = stop + (stop < end && stop + 1 < end && stop[1] == '\n' ? 2 : 1);
  }
  return "";
}

int main(void) {
  static char config[1 << 20];
  const int fd = open("ZUL.CFG", O_RDONLY);
  if (fd < 0) Fail("ZUL.CFG");
  const ssize_t config_length = read(fd, config, sizeof config);
  if (config_length < 0) Fail("ZUL.CFG");
  close(fd);
  const int directories = atoi(ConfigLine(config, (size_t)config_length, 1));
  char prefix[4096];
  snprintf(prefix, sizeof prefix, "%s", ConfigLine(config, (size_t)config_length, directories + 2));
  for (char* c = prefix; *c != '\0'; ++c) {
    if (*c == '\\') *c = '/';
  }

  char header[702];
  memset(header, ' ', sizeof header);
  for (int i = 1; i <= directories; ++i) {
    char listing[4200], head[4210];
    snprintf(listing, sizeof listing, "%sDIR%d", prefix, i);
    snprintf(head, sizeof head, "%s.PHD", listing);
    uint64_t count;
    int64_t sum;
    Scan(listing, &count, &sum);
    /* Thousands, half a thousand up, rounding toward minus infinity. */
    const int64_t shifted = sum + 500;
    const int64_t thousands = shifted >= 0 ? shifted / 1000 : -((999 - shifted) / 1000);
    char figures[64], back[64];
    const int n = snprintf(figures, sizeof figures, "%llu\r\n%lld\r\n", (unsigned long long)count,
                           (long long)thousands);
    WriteFile("PCOUNT", figures, (size_t)n);
    ReadBack("PCOUNT", back, sizeof back);
    memcpy(header + 300, figures, (size_t)n);
    WriteFile(head, header, sizeof header);
    printf("DIR%d %llu %lld\n", i, (unsigned long long)count, (long long)sum);
  }
  return 0;
}
