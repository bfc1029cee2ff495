#!/usr/bin/env bash
# The bash completion of zul, loaded in bash with bash-completion's helpers as an interactive
# shell loads it, asked what it offers on command lines as a user types them; and each option
# it offers is one that zul's help names, so that the two cannot drift apart.
# Usage: zul_completion_test.sh COMPLETION ZUL [EMULATOR...]: a cross build names the emulator
# that runs its zul. Exit status 77 (skipped) without bash-completion.
set -uo pipefail
completion=$(realpath "$1")
zul=$(realpath "$2")
emulator=("${@:3}")
helpers=/usr/share/bash-completion/bash_completion
if [[ ! -f $helpers ]]; then
  echo "no $helpers: install bash-completion"
  exit 77
fi
source "$helpers"
source "$completion"

# What the completion offers when the cursor is at the end of LINE, sorted, one per line. The
# line is cut into words as bash cuts it: at blanks, and around "=".
offered() {
  local line=$1
  read -ra COMP_WORDS <<<"${line//=/ = }"
  if [[ $line == *" " || $line == *= ]]; then COMP_WORDS+=(""); fi
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _zul zul "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  if ((${#COMPREPLY[@]} > 0)); then printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort; fi
}

failures=0
expect() {
  local line=$1 expected=$2 got
  got=$(offered "$line" | paste -sd'|')
  if [[ $got != "$expected" ]]; then
    echo "after '$line' the completion offers '$got', not '$expected'"
    failures=$((failures + 1))
  fi
}

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1
mkdir archive "file areas"
touch ZUL.CFG DIR1.HED

expect "zul " "check|colors|colours|view|watch"
expect "zul v" "view"
expect "zul -" "--help|--version|-V|-h"
expect "zul view --c" "--color|--colour"
expect "zul view --" "--|--blink|--color|--colour|--help|--html"
expect "zul view " "DIR1.HED|ZUL.CFG|archive|file areas"
expect "zul view D" "DIR1.HED"
expect "zul view -- --" ""
expect "zul view --color=" "always|auto|never"
expect "zul view --colour=n" "never"
expect "zul view --color " "DIR1.HED|ZUL.CFG|archive|file areas"
expect "zul colours --c" "--color|--colour"
expect "zul colors --" "--blink|--color|--colour|--help|--html"
expect "zul check -C " "archive|file areas"
expect "zul check -C f" "file areas"
expect "zul check " "--color|--colour|--help|--show|--strict|-C|-h"
expect "zul check --s" "--show|--strict"
expect "zul check --show " ""
expect "zul check --colour=a" "always|auto"
expect "zul watch " "--help|--settle|--zul70x|-C|-h"
expect "zul watch -C " "archive|file areas"
expect "zul watch --settle " ""

# Every option offered for view, check and watch is in that command's help.
for command in view check watch; do
  help=$("${emulator[@]}" "$zul" "$command" --help)
  for option in $(offered "zul $command -"); do
    if [[ $option != -- && $help != *"$option"* ]]; then
      echo "the completion offers $option for zul $command, which its help does not name"
      failures=$((failures + 1))
    fi
  done
done

if ((failures > 0)); then exit 1; fi
echo "the completion offers what zul takes"
