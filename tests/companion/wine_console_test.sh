#!/bin/sh
# zul.exe on a console that wine shows in a real terminal (a tmux window of its own): the
# rows of zul.exe view on the screen are the rows it writes to a file, line characters and
# all, not the console's code page's reading of their UTF-8 bytes; and the check and a
# notice show a folder named MÄRZ as MÄRZ.
# Arguments: tmux, the wine loader, zul.exe, the example's folder, a scratch folder.
set -eu
tmux=$1 wine=$2 zul=$3 examples=$4 scratch=$5
rm -rf "$scratch"
mkdir -p "$scratch"
socket="$scratch/tmux.socket"
cleanup() { env -u TMUX "$tmux" -S "$socket" kill-server 2>/dev/null || :; }
trap cleanup EXIT
cp "$examples/ZUL.CFG" "$examples/DIR1" "$examples/DIR2" "$examples/DIR3" "$scratch/"
cd "$scratch"
WINEDEBUG=-all "$wine" "$zul" view --color=never DIR1.HED >/dev/null 2>&1 || :
# The headers, then what zul.exe writes when its output is a file.
WINEDEBUG=-all "$wine" "$(dirname "$zul")/ZUL70.exe" </dev/null >/dev/null
WINEDEBUG=-all "$wine" "$zul" view --color=never DIR1.HED DIR2.HED >redirected.txt
grep -q '┌' redirected.txt || { echo "the redirected drawing has no line characters" >&2; exit 1; }

printf 'set -g status off\nset -g default-shell /bin/sh\n' >tmux.conf
n=0
# The screen once `zul.exe view` with these options has ended, into screen-N.txt.
show() {
  n=$((n + 1))
  line="WINEDEBUG=-all '$wine' '$zul' $*; echo \"status \$?\"; sleep 600"
  env -u TMUX LANG=C.UTF-8 "$tmux" -S "$socket" -f tmux.conf new-session -d -x 100 -y 30 "$line"
  for _ in $(seq 1 600); do
    env -u TMUX "$tmux" -S "$socket" capture-pane -p >"screen-$n.txt"
    grep -q '^status ' "screen-$n.txt" && break
    sleep 0.1
  done
  env -u TMUX "$tmux" -S "$socket" kill-server
  cat "screen-$n.txt"
  # The rows down to the status line, without the blanks tmux leaves at their ends.
  sed -n '/^status /q;p' "screen-$n.txt" | sed 's/ *$//' >"shown-$n.txt"
}
sed 's/ *$//' redirected.txt | tr -d '\r' >expected.txt

# Plain: row for row what goes to a file.
show view --color=never DIR1.HED DIR2.HED
grep -q '^status 0$' screen-1.txt || { echo "zul.exe view did not end with status 0" >&2; exit 1; }
if ! cmp -s shown-1.txt expected.txt; then
  echo "the console shows other rows than zul.exe writes to a file:" >&2
  diff expected.txt shown-1.txt >&2 || :
  exit 1
fi
echo "the console shows the $(wc -l <shown-1.txt) rows as zul.exe writes them to a file"

# In colour: the same characters. Wine's console breaks the rows of coloured text where it
# reckons the line full, so only the characters, blanks and line ends left out, are compared.
show view DIR1.HED DIR2.HED
grep -q '^status 0$' screen-2.txt || { echo "zul.exe view did not end with status 0" >&2; exit 1; }
tr -d ' \n' <shown-2.txt >shown-2.chars
tr -d ' \n' <expected.txt >expected.chars
if ! cmp -s shown-2.chars expected.chars; then
  echo "the console shows other characters in colour than zul.exe writes to a file" >&2
  exit 1
fi
echo "in colour, the console shows the characters zul.exe writes to a file"

# A folder named with a code page 437 letter: the check's paths and a notice show it as
# the letter it is, on the console as everywhere.
mkdir "MÄRZ"
cp ZUL.CFG DIR1 DIR2 DIR3 "MÄRZ/"
show check -C MÄRZ --color=never
grep -q '^status 0$' screen-3.txt || { echo "zul.exe check did not end with status 0" >&2; exit 1; }
grep -q '^Dry run of ZUL70 in Z:.*\\MÄRZ$' screen-3.txt || { echo "no MÄRZ in the check's first line" >&2; exit 1; }
grep -q '^  listing  DIR1 (Z:.*\\MÄRZ\\DIR1)$' screen-3.txt || { echo "no MÄRZ in the listing's path" >&2; exit 1; }
show view MÄRZ/NONE.HED
grep -q '^zul: MÄRZ/NONE.HED: No such file or directory$' screen-4.txt || {
  echo "no MÄRZ in the notice" >&2
  exit 1
}
echo "the check and a notice show MÄRZ on the console"
