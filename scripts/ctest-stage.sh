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
dir=$(cd "$dir" && pwd)
mkdir -p "$dir/Testing/Temporary"
log="$dir/Testing/Temporary/stage.log"
end=$(($(date +%s) + budget))
# ctest takes the stop time as a time of day in its local zone (tomorrow's,
# once today's has passed), but applies that zone's offset from UTC in whole
# hours: in a zone half or a quarter of an hour off (Asia/Kolkata,
# America/St_Johns, Asia/Kathmandu), the stop comes that much late, or lands
# in the past and so a day late. So ctest runs in UTC, where its reading is
# exact, and the tests in the runner's own zone: ctest is pointed at a test
# file of this stage, which it reads after the stop time. It puts the
# runner's TZ back into ctest's environment, which the tests inherit, and
# then takes in the build folder's tests, each run in its own folder as
# usual. A ctest slow to start (on a very busy machine) may read the stop
# time only once it has passed, and take tomorrow's: so the file takes in no
# test once the budget has run out (before then, ctest read the stop time
# in time).
stage="$dir/Testing/stage"
mkdir -p "$stage"
# A CMake bracket argument holding $1 as it is.
bracketed() {
  local equals=""
  while [[ "$1" == *"]$equals]"* ]]; do equals+="="; done
  printf '[%s[%s]%s]' "$equals" "$1" "$equals"
}
{
  echo 'string(TIMESTAMP now "%s" UTC)'
  echo "if(now LESS $end)"
  if [ -n "${TZ+set}" ]; then
    echo "  set(ENV{TZ} $(bracketed "$TZ"))"
  else
    echo "  unset(ENV{TZ})"
  fi
  echo "  subdirs($(bracketed "$dir"))"
  echo "endif()"
} >"$stage/CTestTestfile.cmake"
status=0
TZ=UTC0 ctest --test-dir "$stage" --stop-time "$(TZ=UTC0 date -d "@$end" '+%H:%M:%S')" --output-log "$log" "$@" ||
  status=$?
# Those it would have run, less those it started (both in the same order).
names() { LC_ALL=C sort -u; }
started=$(sed -n 's/^ *Start *[0-9]*: //p' "$log" | names)
mapfile -t left < <(ctest --test-dir "$dir" -N "$@" | sed -n 's/^ *Test *#[0-9]*: //p' | names |
  LC_ALL=C comm -23 - <(printf '%s\n' "$started"))
if ((${#left[@]})); then
  echo "ctest-stage.sh: the tests' budget of $budget s ran out at $(date -d "@$end" '+%H:%M:%S'); ${#left[@]} tests" \
    "did not start:" >&2
  printf '  %s\n' "${left[@]}" >&2
  ((status)) || status=1
fi
exit "$status"
