# What bench/run and bench/check share: building, making workloads, checking agreement.
# Sourced, not run.

# build_all ROOT BUILD: the two programs (Release, no tests) and the C tools in BUILD/tools.
build_all() {
  local root="$1" build="$2"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" --target ZUL70 ZUL70X -j "$(nproc)" >/dev/null
  build_tools "$root" "$build/tools"
}

# build_tools ROOT DIR: the workload maker, the peer, the timer, the agreement check and the
# page cache's state.
build_tools() {
  local root="$1" tools="$2" tool
  mkdir -p "$tools"
  for tool in make_workload peer_scan timer agree page_state; do
    if [ ! -x "$tools/$tool" ] || [ "$root/bench/$tool.c" -nt "$tools/$tool" ]; then
      "${CC:-cc}" -O2 -std=c11 -D_DEFAULT_SOURCE -Wall -Wextra -o "$tools/$tool" \
        "$root/bench/$tool.c"
    fi
  done
}

# make_once DIR PROFILE ARGS...: the workload, unless DIR already holds it as asked.
make_once() {
  local dir="$1" stamp
  shift
  stamp="$* $(cksum <"$root/bench/make_workload.c")"
  if [ -f "$dir/.made" ] && [ "$(cat "$dir/.made")" = "$stamp" ]; then return; fi
  echo "making workload $(basename "$dir"): $*"
  rm -rf "$dir"
  "$tools/make_workload" "$1" "$dir" "${@:2}"
  echo "$stamp" >"$dir/.made"
}

# The listings of a workload folder in directory order: DIR1 DIR2 ... DIR10 ...
listing_names() {
  local n
  n=$(head -n 1 "$1/ZUL.CFG" | tr -d '\r')
  for ((i = 1; i <= n; ++i)); do printf 'DIR%d ' "$i"; done
}

# check_workload DIR LABEL: runs ZUL70 and ZUL70X there and checks their headers and COUNT
# against the C peer's and the awk peer's figures, and the two peers against each other.
check_workload() {
  local dir="$1" label="$2" out="$1/.check" program
  mkdir -p "$out"
  (cd "$dir" && "$tools/peer_scan" >"$out/c-peer")
  if command -v mawk >/dev/null; then
    # shellcheck disable=SC2046
    (cd "$dir" && mawk -f "$root/bench/scan.awk" $(listing_names "$dir") >"$out/awk")
    if ! cmp -s "$out/c-peer" "$out/awk"; then
      echo "agree: $label: the C peer and the awk peer differ:"
      diff "$out/c-peer" "$out/awk" | head -n 5
      return 1
    fi
  fi
  for program in ZUL70 ZUL70X; do
    local status=0
    (cd "$dir" && "$programs/$program" >"$out/$program.stdout" </dev/null) || status=$?
    if [ "$status" != 0 ] || grep -q ' in module ' "$out/$program.stdout"; then
      echo "agree: $label: $program ended with status $status:"
      tail -c 300 "$out/$program.stdout"
      return 1
    fi
    "$tools/agree" "$label: $program and the C peer" "$dir" "$out/c-peer" || return 1
    if [ -f "$out/awk" ]; then
      "$tools/agree" "$label: $program and the awk peer" "$dir" "$out/awk" || return 1
    fi
  done
}
