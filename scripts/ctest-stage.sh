#!/usr/bin/env bash
# Runs the tests of a build folder with ctest within a budget: once BUDGET
# seconds have passed, ctest starts no more tests and ends the ones still
# running as timed out. Then this names the tests it did not start, and
# fails. A regression that makes many tests hang (each until its own
# time-out) so ends the stage in time, saying what was not run.
#   scripts/ctest-stage.sh BUILD_DIR BUDGET_SECONDS [CTEST_ARGUMENT...]
# The arguments after the budget go to ctest (the tests to run, -j,
# --timeout...).
set -euo pipefail
dir=$1
budget=$2
shift 2
case "$budget" in '' | *[!0-9]*) echo "usage: scripts/ctest-stage.sh BUILD_DIR BUDGET_SECONDS [CTEST_ARGUMENT...]" >&2; exit 2 ;; esac
mkdir -p "$dir/Testing/Temporary"
log="$dir/Testing/Temporary/stage.log"
# ctest takes the stop time as a time of day in local time (tomorrow's, once
# today's has passed).
stop=$(date -d "+$budget seconds" '+%H:%M:%S')
status=0
ctest --test-dir "$dir" --stop-time "$stop" --output-log "$log" "$@" || status=$?
# Those it would have run, less those it started (both in the same order).
names() { LC_ALL=C sort -u; }
started=$(sed -n 's/^ *Start *[0-9]*: //p' "$log" | names)
mapfile -t left < <(ctest --test-dir "$dir" -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p' | names |
  LC_ALL=C comm -23 - <(printf '%s\n' "$started"))
if ((${#left[@]})); then
  echo "ctest-stage.sh: the tests' budget of $budget s ran out at $stop; ${#left[@]} tests did not start:" >&2
  printf '  %s\n' "${left[@]}" >&2
  ((status)) || status=1
fi
exit "$status"
