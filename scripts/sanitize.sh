#!/usr/bin/env bash
# Builds the libraries, the screen libraries included, with AddressSanitizer
# and UndefinedBehaviorSanitizer (clang, in build-asan/); runs the tests of the
# widget-free libraries and the screen tests named below under them, then the
# fuzz targets.
#
# The fuzz stage of CI (the default) is the same on every machine and every
# run: each target tries its seeds and kept regressions (fuzz/corpus/<name>,
# fuzz/regressions/<name>) and a fixed number of inputs (runs, below) made
# from them by a seeded mutator (fuzz/fuzz_walk.cpp). A red run is
# reproduced by running it again.
#   --fuzz-minutes N   instead, fuzz each target for N minutes from a random
#                      seed: a developer's search, not for CI (0: no fuzzing)
#   --build-only       only builds what the tests and the fuzz targets need
#   --test-timeout S   each test's time-out in seconds (1200; a test has half
#                      of it for its work, see tests/support/TestDeadline.h)
#   --budget S         the tests' stage ends after S seconds (1800), naming
#                      the tests it did not start (scripts/ctest-stage.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=
build_only=0
test_timeout=1200
budget=1800
while (($#)); do
  case "$1" in
    --fuzz-minutes) minutes=$2; shift ;;
    --build-only) build_only=1 ;;
    --test-timeout) test_timeout=$2; shift ;;
    --budget) budget=$2; shift ;;
    *) echo "usage: scripts/sanitize.sh [--fuzz-minutes N] [--build-only] [--test-timeout S] [--budget S]" >&2; exit 2 ;;
  esac
  shift
done
dir=build-asan
# Every widget-free test (<area>_tst_*) and the screen tests that drive the
# most screen code: the marking screen, the task hub and the hand-over between
# them, chat and the class circle, the home screen, and navigation with the
# screens it pushes and presents; and the sandbox's chat service, which takes
# raw frames from any client. Every screen library is built; the other
# screen tests are left to the plain build, for CI's time (see README.md);
# those that open a web page cannot run here at all: QtWebEngine's own code
# trips AddressSanitizer (new/delete type mismatch when a page is deleted).
screen_tests=(
  marking_ui_tst_markingscreen marking_ui_tst_markingpictureviewer marking_ui_tst_voicecomment marking_ui_tst_markingviews
  assignments_ui_tst_taskhub assignments_ui_tst_handover
  communication_ui_tst_chatscreens app_ui_tst_homechat
  communication_ui_tst_classcirclescreen communication_ui_tst_classcircleactions
  app_ui_tst_homescreen app_ui_tst_classviews platform_ui_tst_navigation
  sandbox_tst_chatservice
)
tests="^((platform|core|session|assignments|marking|library|communication|administration|app)_tst_.*"
tests+="|$(IFS='|'; echo "${screen_tests[*]}"))\$"
# A build folder of the earlier widget-free-only kind is configured again.
if ! grep -qs '^TC_WIDGET_FREE_ONLY:BOOL=OFF$' "$dir/CMakeCache.txt"; then
  # lld for the large sanitized test programs (a screen test links every library).
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
    -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DTC_WIDGET_FREE_ONLY=OFF -DTC_SANITIZE=ON -DTC_FUZZ=ON
fi
# Only what those tests and the fuzz targets need: not the app, the tools or
# the benchmarks (a screen test that needs one of them depends on it).
mapfile -t targets < <(ctest --test-dir "$dir" -N -R "$tests" | sed -n 's/^ *Test *#[0-9]*: //p')
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}" fuzz/all
((!build_only)) || exit 0

runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime" XDG_DATA_HOME="$runtime/data" QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Leaks that Qt's platform libraries keep for the life of the process. The
# sanitizers split their options at spaces, colons and commas, so the path
# (the clone's, which may hold any of them) goes in quotes of a kind it
# does not hold; a file they cannot read stops every test at its start.
suppressions=$PWD/scripts/lsan.supp
quote=\"
if [[ $suppressions == *\"* ]]; then
  quote=\'
  if [[ $suppressions == *\'* ]]; then
    echo "sanitize.sh: the sanitizers cannot take a path with both kinds of quotes: $suppressions" >&2
    exit 1
  fi
fi
export LSAN_OPTIONS="suppressions=$quote$suppressions$quote:print_suppressions=0"
dbus-run-session -- sh -c '
  echo -n tc-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  TC_TEST_TIMEOUT=$2 scripts/ctest-stage.sh "$0" "$3" -R "$1" --output-on-failure -j "$(nproc)" --timeout "$2"
' "$dir" "$tests" "$test_timeout" "$budget"

[ "$minutes" != 0 ] || exit 0
seed=1
# Inputs each target tries in CI, beyond its seeds and kept regressions:
# about 4 s of one core each where this was measured, and for a target with
# kept regressions enough to find the fault they were kept for again from
# its seeds alone (that mend undone, the regressions set aside): half as
# many again as the larger of what seed 1 needed and the middle of what
# seeds 1 to 5 needed. Measured (seed 1, then the middle): answers, an item
# number past 64 bits, 1004 (431); assignments, a publishing time past 64
# bits 406 (138), a hand-in score past an int 606 (606); chat, a frame's
# number past 64 bits 31 (104); feed 11692 (166699); plist, a NUL in a
# string 542 (1107), an unsigned number past 2^63 1099 (6727); question, a
# page name no file system holds 19153 (seeds 2 to 4: 6922, 10940, 17892;
# the middle of five is at most 17892); tunnel, a chunk size line ended by
# a bare line feed or holding a carriage return, which the network layer
# reads on as one line, 19 (57). Not found again from the
# seeds: chat's times far apart (two messages of one conversation; seed 1
# not within ten minutes of one core) and a delivery's count at the top of
# an int (it takes 200 messages in one delivery); their inputs are kept all
# the same. A new or changed target, seed file or mutation step changes
# the inputs: measure again (tc-fuzz-walk says which input ended a run).
# All 16: about two minutes of one core, question the longest (about 50 s),
# so about a minute on two cores.
declare -A runs=(
  [answers]=1500 [chat]=1000 [unzip]=1300 [question]=33000 [richtext]=1500 [classlist]=7000 [gzip]=3300
  [assignments]=12000 [feed]=250000 [camera]=45000 [reply]=55000 [library]=55000 [attendance]=80000
  [record]=90000 [plist]=110000 [tunnel]=20000
)
# In CI each target goes over its seeds and kept regressions and then over
# inputs made from them by tc-fuzz-walk's seeded mutator, which draws on
# nothing but its seed: the same inputs on every machine and every run (the
# digest it prints shows it), so a red run comes back when run again.
# libFuzzer's search, guided by what the code did, cannot promise that
# (which inputs it keeps depends on addresses and the environment); it is
# the developer's command (--fuzz-minutes). One target per core at a time;
# a target that finds a fault leaves a mark, and its input is kept in
# fuzz/found/<name>.
export QT_HASH_SEED=0
fuzz() {
  local name=$1
  local seeds=("fuzz/corpus/$name")
  [ ! -d "fuzz/regressions/$name" ] || seeds+=("fuzz/regressions/$name")
  local run
  if [ -n "$minutes" ]; then
    run=("$dir/fuzz/tc-fuzz-$name" -max_total_time=$((minutes * 60)) -timeout=60 -rss_limit_mb=2048
      -print_final_stats=1 -artifact_prefix="$runtime/found-$name/" "$runtime/new-$name" "${seeds[@]}")
  else
    mapfile -t files < <(find "${seeds[@]}" -type f | LC_ALL=C sort)
    run=("$dir/fuzz/tc-fuzz-walk" "$name" "$seed" "${runs[$name]}" "$runtime/found-$name" "${files[@]}")
  fi
  if ! "${run[@]}" >"$runtime/log-$name" 2>&1; then
    touch "$runtime/failed-$name"
  fi
}
for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  if [ -z "$minutes" ] && [ -z "${runs[$name]:-}" ]; then
    echo "sanitize.sh gives no run count for the fuzz target $name" >&2
    exit 1
  fi
  mkdir -p "$runtime/new-$name" "$runtime/found-$name"
  while (($(jobs -rp | wc -l) >= $(nproc))); do wait -n || true; done
  fuzz "$name" &
done
wait
# Each target's last line: in CI the inputs tried and their digest (the same
# on every run of a commit); libFuzzer's own summary otherwise.
for log in "$runtime"/log-*; do
  line=$(grep -a -e 'inputs digest' -e '^#[0-9]*[[:space:]]*DONE' "$log" | tail -n 1 || echo stopped)
  echo "fuzz ${log##*/log-}: ${line#*: }"
done
status=0
for mark in "$runtime"/failed-*; do
  [ -e "$mark" ] || continue
  name=${mark##*/failed-}
  status=1
  tail -n 40 "$runtime/log-$name" >&2
  mkdir -p "fuzz/found/$name"
  cp "$runtime/found-$name"/* "fuzz/found/$name/" 2>/dev/null || true
  echo "fuzz target $name found a fault; its input is in fuzz/found/$name" >&2
done
exit $status
