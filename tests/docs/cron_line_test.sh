#!/usr/bin/env bash
# The crontab line the README gives, run as cron runs it (by sh, with the folder and the
# program put in), on a night that fails and on one that does not: a failed night writes the
# status and the log's end to standard output, which cron mails, and a good night writes
# nothing there; both nights are dated in the log.
# Usage: cron_line_test.sh README ZUL70 EXAMPLES [EMULATOR...]
set -euo pipefail
readme=$(realpath "$1")
program=$(realpath "$2")
examples=$(realpath "$3")
emulator=("${@:4}")

line=$(grep -E '^    15 3 \* \* \* ' "$readme" || true)
if [[ -z $line ]]; then
  echo "the README has no crontab line" >&2
  exit 1
fi
# The five time fields are cron's; the rest is the command it hands to sh.
command=$(sed -E 's/^ +([^ ]+ +){5}//' <<<"$line")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/bbs"
printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${emulator[*]}" "$program" >"$scratch/bin/zul70"
chmod +x "$scratch/bin/zul70"
cp "$examples"/ZUL.CFG "$examples"/DIR1 "$examples"/DIR3 "$scratch/bbs/"
night() { PATH="$scratch/bin:/usr/bin:/bin" sh -c "${command//\/srv\/bbs/$scratch/bbs}" </dev/null; }

fail() {
  echo "$1" >&2
  echo "--- what cron would mail:" >&2
  cat "$scratch/mail" >&2
  echo "--- zul70.log:" >&2
  cat "$scratch/bbs/zul70.log" >&2
  exit 1
}

# DIR2 is missing: the night fails with 53, and cron gets the status and the notice.
night >"$scratch/mail" 2>&1 || true  # cron mails what the job writes, whatever its status
grep -q "^zul70 failed with status 53" "$scratch/mail" || fail "a failed night mails no status"
grep -q "^ZUL70: DIR2: No such file or directory" "$scratch/mail" ||
  fail "a failed night mails no notice of the missing listing"
grep -q "^File not found in module ZUL70 " "$scratch/mail" || fail "a failed night mails no report"

# With DIR2 back, the night writes nothing that cron would mail.
cp "$examples"/DIR2 "$scratch/bbs/"
night >"$scratch/mail" 2>&1 || fail "a good night ends with status $?"
[[ ! -s $scratch/mail ]] || fail "a good night gives cron something to mail"
[[ $(grep -c '^--- ' "$scratch/bbs/zul70.log") -eq 2 ]] || fail "the log does not date each night"
grep -q $'^Creating & Updating  DIR3.HED\r$' "$scratch/bbs/zul70.log" ||
  fail "the good night's progress is not in the log"
echo "the README's crontab line mails a failed night and keeps a dated log"
