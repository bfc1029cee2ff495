/* Checks that a program's headers show the figures a peer computed.
 *
 *   agree LABEL WORKLOAD PEER_OUTPUT
 *
 * WORKLOAD is the folder a program just ran in: its ZUL.CFG, DIR<n>.HED and COUNT.
 * PEER_OUTPUT holds one line per directory, "DIR<n> COUNT SUM" (the bytes, not rounded).
 * For every directory the header's "Files" and "K-Bytes" cells must show what the count
 * and the sum rounded to thousands format to, and COUNT must hold the last directory's two
 * lines in full. Prints what it compared; exits 1 on the first disagreement. */
#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* "##,###" (width 6) or "###,###" (width 7): grouped digits right-aligned with blanks; "%"
 * and every digit when they are one to four too wide; else "%", the sign or a blank, the
 * first width - 1 digits rounded (a dropped 5 up), "D" and the exponent. */
static void Format(int64_t value, int width, char* out) {
  char digits[32], grouped[48];
  const int negative = value < 0;
  snprintf(digits, sizeof digits, "%" PRIu64,
           negative ? (uint64_t)0 - (uint64_t)value : (uint64_t)value);
  const int n = (int)strlen(digits);
  int g = 0;
  if (negative) grouped[g++] = '-';
  for (int k = 0; k < n; ++k) {
    if (k > 0 && (n - k) % 3 == 0) grouped[g++] = ',';
    grouped[g++] = digits[k];
  }
  grouped[g] = '\0';
  if (g <= width) {
    sprintf(out, "%*s", width, grouped);
  } else if (g <= width + 4) {
    sprintf(out, "%%%s", grouped);
  } else {
    const int k = width - 1;
    uint64_t d = 0;
    for (int j = 0; j < k; ++j) d = d * 10 + (uint64_t)(digits[j] - '0');
    int e = n - k;
    if (digits[k] >= '5') ++d;
    uint64_t limit = 1;
    for (int j = 0; j < k; ++j) limit *= 10;
    if (d == limit) d /= 10, ++e; /* the carry made one digit more */
    sprintf(out, "%%%c%" PRIu64 "D+%02d", negative ? '-' : ' ', d, e);
  }
}

static char* Slurp(const char* path, size_t* length) {
  FILE* f = fopen(path, "rb");
  if (f == NULL) return NULL;
  size_t size = 0, capacity = 4096;
  char* bytes = malloc(capacity);
  size_t got;
  while ((got = fread(bytes + size, 1, capacity - size, f)) > 0) {
    size += got;
    if (size == capacity) bytes = realloc(bytes, capacity *= 2);
  }
  fclose(f);
  bytes[size] = '\0';
  *length = size;
  return bytes;
}

/* Columns first to last (from 1) of the text, blanks at both ends dropped. */
static void Cell(const char* row, size_t row_length, int first, int last, char* out) {
  size_t from = (size_t)first - 1, to = (size_t)last;
  if (to > row_length) to = row_length;
  while (from < to && row[from] == ' ') ++from;
  while (to > from && row[to - 1] == ' ') --to;
  memcpy(out, row + from, to - from);
  out[to - from] = '\0';
}

static void Trim(const char* text, size_t from, size_t count, char* out) {
  Cell(text + from, strlen(text + from), 1, (int)count, out);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: agree LABEL WORKLOAD PEER_OUTPUT\n");
    return 2;
  }
  const char *label = argv[1], *dir = argv[2];
  FILE* peer = fopen(argv[3], "r");
  if (peer == NULL) {
    perror(argv[3]);
    return 2;
  }
  char path[4096], name[64], count_text[48], kb_text[48];
  long directories = 0;
  int64_t total_count = 0, total_sum = 0;
  int64_t count = 0, sum = 0;
  while (fscanf(peer, "%63s %" SCNd64 " %" SCNd64, name, &count, &sum) == 3) {
    ++directories;
    char expected_name[64];
    snprintf(expected_name, sizeof expected_name, "DIR%ld", directories);
    if (strcmp(name, expected_name) != 0) {
      printf("agree: %s: line %ld of the peer names %s, not %s\n", label, directories, name,
             expected_name);
      return 1;
    }
    const int64_t shifted = sum + 500;
    const int64_t thousands = shifted >= 0 ? shifted / 1000 : -((999 - shifted) / 1000);
    Format(count, 6, count_text);
    Format(thousands, 7, kb_text);

    snprintf(path, sizeof path, "%s/%s.HED", dir, name);
    size_t length;
    char* header = Slurp(path, &length);
    if (header == NULL) {
      printf("agree: %s: no %s\n", label, path);
      return 1;
    }
    /* Row 5, the row of the three values. */
    const char* row = header;
    for (int r = 0; r < 5 && row != NULL; ++r) {
      row = strstr(row, "\r\n");
      if (row != NULL) row += 2;
    }
    const char* row_end = row != NULL ? strstr(row, "\r\n") : NULL;
    if (row_end == NULL) {
      printf("agree: %s: %s has no row 5\n", label, path);
      return 1;
    }
    char shown_count[48], shown_kb[48], want_count[48], want_kb[48];
    Cell(row, (size_t)(row_end - row), 37, 42, shown_count);
    Cell(row, (size_t)(row_end - row), 65, 71, shown_kb);
    /* The count shows from its second character, or whole from column 37 when its first is
     * not a blank; the thousands show their first seven characters. */
    Trim(count_text, count_text[0] == ' ' ? 1 : 0, count_text[0] == ' ' ? 5 : 6, want_count);
    Trim(kb_text, 0, 7, want_kb);
    if (strcmp(shown_count, want_count) != 0 || strcmp(shown_kb, want_kb) != 0) {
      printf("agree: %s: %s shows Files \"%s\" K-Bytes \"%s\"; the peer's %" PRId64
             " entries of %" PRId64 " bytes show \"%s\" and \"%s\"\n",
             label, path, shown_count, shown_kb, count, sum, want_count, want_kb);
      return 1;
    }
    free(header);
    total_count += count;
    total_sum += sum;
  }
  fclose(peer);
  if (directories == 0) {
    printf("agree: %s: the peer gave no figures\n", label);
    return 1;
  }
  /* COUNT keeps the last directory's lines whole, even where the header cuts them. */
  snprintf(path, sizeof path, "%s/COUNT", dir);
  size_t length;
  char* scratch = Slurp(path, &length);
  char expected[128];
  snprintf(expected, sizeof expected, "%s\r\n%s\r\n", count_text, kb_text);
  if (scratch == NULL || strcmp(scratch, expected) != 0) {
    printf("agree: %s: COUNT does not hold \"%s\" and \"%s\"\n", label, count_text, kb_text);
    return 1;
  }
  free(scratch);
  printf("agree: %s: %ld directories, %" PRId64 " entries, %" PRId64
         " bytes: every header and COUNT agree\n",
         label, directories, total_count, total_sum);
  return 0;
}
