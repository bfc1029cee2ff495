/* Writes a workload for the benchmark: a ZUL.CFG and the listings it names, made of lines as
 * a busy file area writes them.
 *
 *   make_workload big  DIR [--bytes N] [--seed S]   one listing DIR1 of about N bytes
 *   make_workload many DIR [--dirs N] [--lines L] [--seed S]
 *                                                   N listings of about L lines each
 *   --odd 1   mixes in lines that every peer still reads alike: entries shorter than the
 *             size column, signed sizes, tab-led entries, and listings whose last line has
 *             no line end
 *
 * An entry line: a 12-character name (8.3, blank-padded), two blanks, the size right-aligned
 * in columns 15 to 21, a blank, the date, a blank and a description, 60 to 80 bytes with its
 * CR LF. Among them: "%"-led area titles, blank-led continuation lines of a description, and
 * an empty line now and then. The same seed always gives the same bytes. */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static uint64_t rng_state;

static uint64_t Next(void) { /* splitmix64 */
  uint64_t z = (rng_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

static unsigned Below(unsigned n) { return (unsigned)(Next() % n); }

static const char* const kWords[] = {
    "utility", "archive", "viewer",   "editor", "for",       "DOS",     "and",    "the",
    "fast",    "small",   "new",      "game",   "shareware", "version", "update", "disk",
    "tools",   "text",    "graphics", "sound",  "driver",    "with",    "source", "docs",
    "BBS",     "door",    "ANSI",     "menu",   "manager",   "file",    "backup", "terminal"};
static const char* const kExtensions[] = {"ZIP", "ARJ", "LZH", "EXE", "TXT", "GIF", "ARC", "COM"};

/* Appends words to line[at..] until the line holds `target` bytes before its CR LF. */
static size_t Describe(char* line, size_t at, size_t target) {
  while (at < target) {
    const char* word = kWords[Below(sizeof kWords / sizeof kWords[0])];
    size_t n = strlen(word);
    if (at + n + 1 > target) n = target - at - 1;
    memcpy(line + at, word, n);
    at += n;
    if (at < target) line[at++] = ' ';
  }
  while (line[at - 1] == ' ') --at; /* no blank before the line end */
  return at;
}

/* A size as file areas show them: mostly kilobytes to a few megabytes, now and then tiny or
 * near the 7-digit limit. */
static unsigned long Size(void) {
  const unsigned digits = 2 + Below(6); /* 2 to 7 digits */
  unsigned long low = 1;
  for (unsigned k = 1; k < digits; ++k) low *= 10;
  return low + Next() % (low * 9);
}

/* One line with its CR LF into line; returns its length. `is_entry` tells whether it counts,
 * `size` what it adds. */
static int odd_lines;

static size_t MakeLine(char* line, int* is_entry, unsigned long* size) {
  const size_t target = 60 + Below(19); /* 58 to 78 bytes, 60 to 80 with CR LF */
  const unsigned kind = Below(100);
  size_t at = 0;
  *is_entry = 0;
  *size = 0;
  if (odd_lines && kind < 3) {
    static const char* const kOdd[] = {"X",             /* shorter than the size column: size 0 */
                                       "SHORT.TXT  12", /* still shorter */
                                       "PART.ZIP      12", /* a field cut by the line end */
                                       "REFUND.TXT       -500 03-07-94 returned upload",
                                       "BONUS.TXT         +12 03-07-94 signed size",
                                       "\tTABBED.ZIP     1000 03-07-94 a tab starts an entry too",
                                       "ZERO.TXT           -0 03-07-94 minus zero"};
    const char* odd = kOdd[Below(sizeof kOdd / sizeof kOdd[0])];
    at = strlen(odd);
    memcpy(line, odd, at);
    *is_entry = 1;
  } else if (kind < 2) { /* an area title */
    at = (size_t)sprintf(line, "%% Area %u: ", 1 + Below(40));
    at = Describe(line, at, target);
  } else if (kind < 10) { /* a description that goes on */
    memset(line, ' ', 31);
    line[31] = '|';
    line[32] = ' ';
    at = Describe(line, 33, target);
  } else if (kind < 11) { /* a gap between areas */
    at = 0;
  } else {
    char name[13];
    const unsigned stem = 1 + Below(8);
    for (unsigned k = 0; k < stem; ++k) {
      name[k] = (char)(Below(5) == 0 ? '0' + Below(10) : 'A' + Below(26));
    }
    name[stem] = '.';
    memcpy(name + stem + 1, kExtensions[Below(8)], 3);
    const size_t used = stem + 4;
    memset(name + used, ' ', 12 - used);
    name[12] = '\0';
    *size = Size();
    *is_entry = 1;
    at = (size_t)sprintf(line, "%s  %7lu %02u-%02u-%02u ", name, *size, 1 + Below(12),
                         1 + Below(28), 88 + Below(7));
    at = Describe(line, at, target);
  }
  line[at++] = '\r';
  line[at++] = '\n';
  return at;
}

static FILE* Create(const char* dir, const char* name) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", dir, name);
  FILE* f = fopen(path, "wb");
  if (f == NULL) {
    fprintf(stderr, "make_workload: %s: %s\n", path, strerror(errno));
    exit(1);
  }
  return f;
}

static void Finish(FILE* f) {
  if (fclose(f) != 0) {
    perror("make_workload");
    exit(1);
  }
}

static void WriteConfig(const char* dir, long directories) {
  FILE* f = Create(dir, "ZUL.CFG");
  fprintf(f, "%ld\r\n", directories);
  for (long i = 1; i <= directories; ++i) fprintf(f, "File area %ld\r\n", i);
  fputs("\r\nThe Benchmark BBS\r\nFile areas\r\n@X19\r\n@X0E\r\n@X1F\r\n@X0A\r\n@X0C\r\n", f);
  Finish(f);
}

/* Writes lines to f until `bytes` are written (or `lines` lines, when bytes is 0). */
static void WriteListing(FILE* f, unsigned long long bytes, long lines) {
  char line[128];
  unsigned long long written = 0;
  for (long n = 0; bytes > 0 ? written < bytes : n < lines; ++n) {
    int is_entry;
    unsigned long size;
    size_t length = MakeLine(line, &is_entry, &size);
    const int last = bytes > 0 ? written + length >= bytes : n + 1 == lines;
    if (odd_lines && last && Below(2) == 0) length -= 2; /* no line end after the last */
    fwrite(line, 1, length, f);
    written += length;
  }
}

static unsigned long long Number(const char* text) {
  char* end;
  unsigned long long value = strtoull(text, &end, 10);
  if (*end == 'K' || *end == 'k')
    value <<= 10, ++end;
  else if (*end == 'M' || *end == 'm')
    value <<= 20, ++end;
  else if (*end == 'G' || *end == 'g')
    value <<= 30, ++end;
  if (*end != '\0' || end == text) {
    fprintf(stderr, "make_workload: not a number: %s\n", text);
    exit(2);
  }
  return value;
}

int main(int argc, char** argv) {
  if (argc < 3 || (strcmp(argv[1], "big") != 0 && strcmp(argv[1], "many") != 0)) {
    fprintf(stderr,
            "usage: make_workload big DIR [--bytes N] [--seed S]\n"
            "       make_workload many DIR [--dirs N] [--lines L] [--seed S]\n");
    return 2;
  }
  const int big = strcmp(argv[1], "big") == 0;
  const char* dir = argv[2];
  unsigned long long bytes = 1ull << 30;
  long dirs = 5000, lines = 20;
  rng_state = 1994;
  for (int k = 3; k + 1 < argc; k += 2) {
    if (strcmp(argv[k], "--bytes") == 0)
      bytes = Number(argv[k + 1]);
    else if (strcmp(argv[k], "--dirs") == 0)
      dirs = (long)Number(argv[k + 1]);
    else if (strcmp(argv[k], "--lines") == 0)
      lines = (long)Number(argv[k + 1]);
    else if (strcmp(argv[k], "--seed") == 0)
      rng_state = Number(argv[k + 1]);
    else if (strcmp(argv[k], "--odd") == 0)
      odd_lines = Number(argv[k + 1]) != 0;
    else {
      fprintf(stderr, "make_workload: unknown option %s\n", argv[k]);
      return 2;
    }
  }
  if (mkdir(dir, 0777) != 0 && errno != EEXIST) {
    fprintf(stderr, "make_workload: %s: %s\n", dir, strerror(errno));
    return 1;
  }
  static char buffer[1 << 20];
  if (big) {
    WriteConfig(dir, 1);
    FILE* f = Create(dir, "DIR1");
    setvbuf(f, buffer, _IOFBF, sizeof buffer);
    WriteListing(f, bytes, 0);
    Finish(f);
  } else {
    WriteConfig(dir, dirs);
    for (long i = 1; i <= dirs; ++i) {
      char name[32];
      snprintf(name, sizeof name, "DIR%ld", i);
      FILE* f = Create(dir, name);
      /* about L lines: from three quarters to five quarters of it */
      WriteListing(f, 0, lines * 3 / 4 + (long)Below((unsigned)(lines / 2 + 1)));
      Finish(f);
    }
  }
  return 0;
}
