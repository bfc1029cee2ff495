#!/usr/bin/env bash
# The progress lines on a standard output that is not a terminal (a file, a pipe, /dev/null)
# are kept and written out together: one write for a night of many headers, a few where the
# room fills, and the same bytes in the same order as a run that wrote each line as it ended,
# whether the run ends normally, in a condition, with notices on standard error beside them
# (2>&1 into one file), stopped by a signal, or on a full standard output. On a terminal each
# line is still shown as it ends.
# Usage: redirected_console_test.sh ZUL70 [EMULATOR...]
set -euo pipefail
program=$(realpath "$1")
emulator=("${@:2}")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# lay FOLDER COUNT: a configuration of COUNT directories, each listing one file.
lay() {
  local folder=$1 count=$2 i
  mkdir -p "$folder"
  {
    printf '%s\r\n' "$count"
    for ((i = 1; i <= count; i++)); do printf 'Area %s\r\n' "$i"; done
    printf '\r\nThe Harbour Light BBS\r\nFile areas\r\n'
    for colour in 1B 0E 1F 0A 0C; do printf '@X%s\r\n' "$colour"; done
  } >"$folder/ZUL.CFG"
  for ((i = 1; i <= count; i++)); do
    printf '%-14s%7d 03-13-94 A file\r\n' "FILE$i.ZIP" "$((i * 1000))" >"$folder/DIR$i"
  done
}
# progress FIRST LAST: the lines a run shows for those headers.
progress() {
  local i
  for ((i = $1; i <= $2; i++)); do printf 'Creating & Updating  DIR%s.HED\r\n' "$i"; done
}
# The address of a report is the run's own; the rest of the line is compared.
masked() { sed 's/at address [0-9A-F]\{4\}:[0-9A-F]\{4\}/at address XXXX:XXXX/' "$1"; }
# same NAME EXPECTED-FILE ACTUAL-FILE
same() {
  if ! cmp -s "$2" "$3"; then
    fail "$1: the output differs from what is expected"
    diff <(od -c "$2") <(od -c "$3") | head -n 20 >&2 || true
  fi
}
run() { "${emulator[@]}" "$program" "$@"; }

can_trace=true
if [[ ${#emulator[@]} -gt 0 ]] || ! command -v strace >/dev/null ||
  ! strace -f -o /dev/null true 2>/dev/null; then
  can_trace=false
  echo "strace cannot trace here: the counts of writes and the held runs are left out"
fi
# The leak check at a normal end cannot work under a tracer.
traced() { strace -f -qq -E ASAN_OPTIONS=detect_leaks=0 "$@"; }
# writes LOG: the writes to standard output that strace logged.
writes() { grep -c '^[0-9]* *write(1,' "$1" || true; }

# A night of many headers into a file, a pipe and /dev/null: one write when every line fits
# in the room kept for them, two for a night that fills it once; the bytes as expected.
for count in 300 3000; do
  folder=$scratch/night$count
  lay "$folder" "$count"
  progress 1 "$count" >"$scratch/expected"
  (cd "$folder" && run >"$scratch/file" 2>"$scratch/errors") || fail "$count: status $?"
  same "$count headers into a file" "$scratch/expected" "$scratch/file"
  [[ -s $scratch/errors ]] && fail "$count: standard error: $(head -n 3 "$scratch/errors")"
  (cd "$folder" && run 2>&1 | cat >"$scratch/piped")
  same "$count headers into a pipe" "$scratch/expected" "$scratch/piped"
  if $can_trace; then
    (cd "$folder" && traced -o "$scratch/trace" -e trace=write "$program" >"$scratch/file")
    same "$count headers, traced" "$scratch/expected" "$scratch/file"
    size=$(stat -c %s "$scratch/expected")
    expected_writes=$(((size + 65535) / 65536))
    [[ $(writes "$scratch/trace") == "$expected_writes" ]] ||
      fail "$count headers ($size bytes): $(writes "$scratch/trace") writes, not $expected_writes"
    (cd "$folder" && traced -o "$scratch/trace" -e trace=write "$program" >/dev/null)
    [[ $(writes "$scratch/trace") == "$expected_writes" ]] ||
      fail "$count headers into /dev/null: $(writes "$scratch/trace") writes"
  fi
done

# Runs that end in a condition mid-run, and runs with notices, with standard error in the
# same file: the lines shown before the condition, the report, then the notices.
folder=$scratch/missing
lay "$folder" 5
rm "$folder/DIR4"
{
  progress 1 3
  printf '\r\nFile not found in module ZUL70    at address XXXX:XXXX\r\n'
  printf 'ZUL70: DIR4: No such file or directory\n'
} >"$scratch/expected"
status=0
(cd "$folder" && run >"$scratch/both" 2>&1) || status=$?
[[ $status == 53 ]] || fail "a missing listing: status $status"
same "a missing listing, 2>&1" "$scratch/expected" <(masked "$scratch/both")

folder=$scratch/notices
lay "$folder" 4
printf '%-14s%7d 03-13-94 A file\n' A.ZIP 2000 B.ZIP 3000 >"$folder/DIR2"
{
  progress 1 4
  printf 'ZUL70: DIR2 (%s/DIR2): LF line ends; only CR ends a line here, so it was read as 1 line\n' \
    "$(realpath "$folder")"
} >"$scratch/expected"
(cd "$folder" && run >"$scratch/both" 2>&1) || fail "a listing with LF line ends: status $?"
same "a listing with LF line ends, 2>&1" "$scratch/expected" "$scratch/both"

# A header that cannot be written (read-only), after lines kept: the report follows them.
folder=$scratch/refused
lay "$folder" 3
(cd "$folder" && run >/dev/null 2>&1)
chmod a-w "$folder/DIR3.HED"
if [[ -w $folder/DIR3.HED ]]; then
  echo "a read-only file is written here (root): the refused header is left out"
else
  {
    progress 1 2
    printf '\r\nPath/File access error in module ZUL70    at address XXXX:XXXX\r\n'
  } >"$scratch/expected"
  status=0
  (cd "$folder" && run >"$scratch/both" 2>"$scratch/errors") || status=$?
  [[ $status == 75 ]] || fail "a read-only header: status $status"
  same "a read-only header" "$scratch/expected" <(masked "$scratch/both")
fi

# A full standard output loses only what it would have shown: the run goes on, every header
# is whole, and the status is that of the run.
folder=$scratch/full
lay "$folder" 60
(cd "$folder" && run >/dev/null) || fail "a good night: status $?"
cp -r "$folder" "$scratch/whole"
rm "$folder"/*.HED "$folder/COUNT"
(cd "$folder" && run >/dev/full) || fail "onto /dev/full: status $?"
diff -r "$scratch/whole" "$folder" >/dev/null || fail "onto /dev/full: the files differ"
# A size limit on files cuts standard output where it reaches it, as it would cut a line.
if command -v prlimit >/dev/null; then
  rm "$folder"/*.HED "$folder/COUNT"
  (cd "$folder" && prlimit --fsize=1000 "${emulator[@]}" "$program" >"$scratch/limited") ||
    fail "under a size limit: status $?"
  progress 1 60 | head -c 1000 >"$scratch/expected"
  same "under a size limit" "$scratch/expected" "$scratch/limited"
  diff -r "$scratch/whole" "$folder" >/dev/null || fail "under a size limit: the files differ"
fi

# program_of STRACE-PID: the traced program, once strace has started it.
program_of() {
  local child tries
  for ((tries = 0; tries < 200; tries++)); do
    for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do
      if [[ $(cat /proc/"$child"/comm 2>/dev/null) == ZUL70 ]]; then
        echo "$child"
        return
      fi
    done
    sleep 0.05
  done
}
# wait_for_size FILE SIZE
wait_for_size() {
  local tries
  for ((tries = 0; tries < 200; tries++)); do
    [[ $(stat -c %s "$1" 2>/dev/null || echo -1) == "$2" ]] && return 0
    sleep 0.05
  done
  return 1
}
# stopped NAME FOLDER OUTPUT SIGNAL TRACE-ARGS...: runs the program held where strace holds it
# (for three seconds, so that a busy machine still sends the signal in the hold), sends the
# signal once WAIT_FILE has WAIT_SIZE bytes, and checks it ended by that signal.
stopped() {
  local name=$1 folder=$2 output=$3 signal=$4
  shift 4
  (cd "$folder" && exec strace -f -qq -E ASAN_OPTIONS=detect_leaks=0 -o /dev/null "$@" \
    "$program" >"$output" 2>/dev/null) &
  local tracer=$!
  local traced_pid
  traced_pid=$(program_of "$tracer")
  if [[ -z $traced_pid ]]; then
    fail "$name: strace started no program"
    wait "$tracer" || true
    return
  fi
  if ! wait_for_size "$WAIT_FILE" "$WAIT_SIZE"; then
    fail "$name: $WAIT_FILE never reached $WAIT_SIZE bytes"
  fi
  kill -"$signal" "$traced_pid" 2>/dev/null || fail "$name: the run ended before the signal"
  local status=0
  wait "$tracer" || status=$?
  # strace ends itself with the signal that ended the program.
  [[ $status == $((128 + $(kill -l "$signal"))) ]] || fail "$name: status $status, not $signal"
}

if $can_trace; then
  # Stopped between two headers, held in opening the third listing: the two lines shown.
  folder=$scratch/signal
  lay "$folder" 3
  (cd "$folder" && run >/dev/null)
  header_size=$(stat -c %s "$folder/DIR2.HED")
  rm "$folder"/*.HED
  progress 1 2 >"$scratch/expected"
  WAIT_FILE=$folder/DIR2.HED WAIT_SIZE=$header_size stopped "a stop before the third listing" \
    "$folder" "$scratch/stopped" TERM -P DIR3 -e trace=openat -e inject=openat:delay_exit=3000000:when=1
  same "a stop before the third listing" "$scratch/expected" "$scratch/stopped"

  # Stopped while a header is half written: its line and every one before it.
  rm "$folder"/*.HED
  WAIT_FILE=$folder/DIR2.HED WAIT_SIZE=512 stopped "a stop in a header's write" \
    "$folder" "$scratch/stopped" INT -P "$folder/DIR2.HED" -e trace=write -e inject=write:delay_exit=3000000:when=1
  same "a stop in a header's write" "$scratch/expected" "$scratch/stopped"

  # Stopped while the kept lines are being written out: each of them once.
  rm "$folder"/*.HED
  progress 1 3 >"$scratch/expected"
  WAIT_FILE=$scratch/stopped WAIT_SIZE=$(stat -c %s "$scratch/expected") \
    stopped "a stop in writing out the lines" "$folder" "$scratch/stopped" TERM \
    -P "$scratch/stopped" -e trace=write -e inject=write:delay_exit=3000000:when=1
  same "a stop in writing out the lines" "$scratch/expected" "$scratch/stopped"
fi

# On a terminal, each line is written as it ends and shown.
if $can_trace && command -v tmux >/dev/null; then
  folder=$scratch/terminal
  lay "$folder" 5
  socket=$scratch/tmux
  tmux -S "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$folder" \
    "strace -f -qq -E ASAN_OPTIONS=detect_leaks=0 -o '$scratch/trace' -e trace=write '$program' </dev/null; touch '$scratch/done'; sleep 30"
  for ((tries = 0; tries < 200; tries++)); do
    [[ -e $scratch/done ]] && break
    sleep 0.05
  done
  shown=$(tmux -S "$socket" capture-pane -p)
  tmux -S "$socket" kill-server || true
  for i in 1 2 3 4 5; do
    grep -qx "Creating & Updating  DIR$i.HED" <<<"$shown" || fail "the terminal shows no line $i"
  done
  # One write for each line, besides the screen's own clearing and giving back.
  lines=$(grep -c '^[0-9]* *write(1, "Creating & Updating' "$scratch/trace" || true)
  [[ $lines == 5 ]] || fail "on a terminal: $lines writes of a progress line, not 5"
fi

if [[ $failures -gt 0 ]]; then
  exit 1
fi
echo "every case as expected"
