#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/) and runs each beside its
# anchor, then prints one table: figure, ours, anchor, ratio (ours/anchor),
# and writes it also to DIR/bench.tsv (tab-separated, one row per figure) so
# that two runs can be compared. Each ratio is the median of several pairs
# of runs, ours and the anchor in turn.
#   --quick      one small run of each (the test command does this)
#   --build DIR  use that already built folder instead of the Release build
# BENCH_JOBS sets the build's parallel jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
quick=()
dir=build-bench
reuse=0
while (($#)); do
  case "$1" in
    --quick) quick=(--quick) ;;
    --build) dir=$2; reuse=1; shift ;;
    *) echo "usage: scripts/bench.sh [--quick] [--build DIR]" >&2; exit 2 ;;
  esac
  shift
done
if ((!reuse)); then
  scripts/install-deps.sh
  [ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build "$dir" -j "${BENCH_JOBS:-$(nproc)}" --target tc-benchmarks tc-bare-window teacher-client
fi

runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime"
# A display for the start-up figures: the one there is, else a virtual one
# (xvfb-run), else none at all.
wrap=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  if ((${#quick[@]} == 0)) && command -v xvfb-run >/dev/null; then
    wrap=(xvfb-run -a -s "-screen 0 1280x1024x24")
  else
    export QT_QPA_PLATFORM=offscreen
  fi
fi

rows="$runtime/rows"
status=0
for bench in "$dir"/bench/tc-bench-*; do
  [ -f "$bench" ] && [ -x "$bench" ] || continue
  name=$(basename "$bench")
  if ! "${wrap[@]}" "$bench" "${quick[@]}" >"$runtime/out" 2>"$runtime/err"; then
    echo "$name failed:" >&2
    cat "$runtime/err" >&2
    status=1
  fi
  grep '^ROW' "$runtime/out" >>"$rows" || { echo "$name printed no rows" >&2; status=1; }
done
[ -f "$rows" ] || exit 1
{
  printf 'figure\tours\tanchor\tratio\n'
  cut -f2- "$rows"
} >"$dir/bench.tsv"
awk -F'\t' 'BEGIN { printf "%-78s %10s %10s %7s\n", "figure", "ours", "anchor", "ratio" }
            { printf "%-78s %10s %10s %7s\n", $2, $3, $4, $5 }' "$rows"
exit $status
