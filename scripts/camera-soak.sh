#!/usr/bin/env bash
# Opens, plays and closes the campus cameras over and over under load: runs
# the camera screen's playback test (administration_ui_tst_sandboxscreens
# cameraPlays: the sandbox's clip over HTTP and its live camera over HLS,
# each tapped, played and closed with "完成") in many processes, several at a
# time, beside busy loops, and counts the cycles that passed and the
# processes that crashed or failed. A failed process keeps its folder (log,
# core dump); for a crash the backtrace of the crashing thread is printed.
# A developer's command, not part of CI.
#   --runs N     test processes (default 50)
#   --repeat R   cameraPlays runs in each (default 4; two cameras each)
#   --jobs J     processes at a time (default 5)
#   --load L     busy loops beside them (default 2)
#   --cpus LIST  run it all on these cores only (taskset), e.g. 4-7
#   --build DIR  the build folder (default build); the test is built there
set -euo pipefail
cd "$(dirname "$0")/.."
runs=50 repeat=4 jobs=5 load=2 cpus= build=build
while (($#)); do
  case "$1" in
    --runs) runs=$2; shift ;;
    --repeat) repeat=$2; shift ;;
    --jobs) jobs=$2; shift ;;
    --load) load=$2; shift ;;
    --cpus) cpus=$2; shift ;;
    --build) build=$2; shift ;;
    *) echo "usage: scripts/camera-soak.sh [--runs N] [--repeat R] [--jobs J] [--load L] [--cpus LIST] [--build DIR]" >&2
       exit 2 ;;
  esac
  shift
done
cmake --build "$build" -j 3 --target administration_ui_tst_sandboxscreens
bin=$(realpath "$build/tests/administration_ui_tst_sandboxscreens")
pin=()
[ -n "$cpus" ] && pin=(taskset -c "$cpus")

work=$(mktemp -d /tmp/camera-soak.XXXXXX)
busy=()
stop_load() {
  for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_load EXIT
for ((i = 0; i < load; i++)); do
  "${pin[@]}" sh -c 'while :; do :; done' &
  busy+=($!)
done

ulimit -c unlimited
one() {
  local d="$work/run$1" args=() i
  mkdir -p "$d/runtime" && chmod 700 "$d/runtime"
  for ((i = 0; i < repeat; i++)); do args+=(cameraPlays); done
  local rc=0
  (cd "$d" && "${pin[@]}" env XDG_RUNTIME_DIR="$d/runtime" QT_QPA_PLATFORM=offscreen \
    timeout 600 "$bin" "${args[@]}" >log 2>&1) || rc=$?
  local cycles
  cycles=$(grep -c '^PASS   : TestSandboxScreens::cameraPlays(' "$d/log" || true)
  if ((rc == 0)); then
    echo "ok $cycles"
    rm -rf "$d"
  elif ((rc > 128)) || compgen -G "$d/core*" >/dev/null; then
    echo "crash $cycles $d (exit $rc)"
  else
    echo "fail $cycles $d (exit $rc)"
  fi
}
export -f one
export work bin repeat
seq 1 "$runs" | xargs -P "$jobs" -I{} bash -c "$(declare -p pin); one {}" | tee "$work/results"

cycles=$(awk '{ n += $2 } END { print n + 0 }' "$work/results")
crashes=$(grep -c '^crash' "$work/results" || true)
failures=$(grep -c '^fail' "$work/results" || true)
echo "$runs processes, $cycles open-play-close cycles passed, $crashes crashed, $failures failed" \
  "(jobs $jobs, busy loops $load${cpus:+, cores $cpus})"
for core in "$work"/run*/core*; do
  [ -e "$core" ] || continue
  echo "== $core"
  gdb -batch -ex bt "$bin" "$core" 2>/dev/null | grep '^#' | awk '!seen[$0]++' | head -40
done
if ((crashes + failures)); then
  echo "kept in $work"
  exit 1
fi
rm -rf "$work"
