#!/usr/bin/env bash
# Builds the libraries, the screen libraries included, with AddressSanitizer
# and UndefinedBehaviorSanitizer (clang, in build-asan/); runs the tests of the
# widget-free libraries and the screen tests named below under them, then runs
# each fuzz target for a few seconds on a copy of its seeds.
#   --fuzz-seconds N   time per fuzz target (default 10; 0: no fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=10
while (($#)); do
  case "$1" in
    --fuzz-seconds) seconds=$2; shift ;;
    *) echo "usage: scripts/sanitize.sh [--fuzz-seconds N]" >&2; exit 2 ;;
  esac
  shift
done
dir=build-asan
# Every widget-free test (<area>_tst_*) and the screen tests that drive the
# most screen code: the marking screen, the task hub and the hand-over between
# them, chat and the class circle. Every screen library is built; the other
# screen tests are left to the plain build, for CI's time (see README.md);
# those that open a web page cannot run here at all: QtWebEngine's own code
# trips AddressSanitizer (new/delete type mismatch when a page is deleted).
screen_tests=(
  marking_ui_tst_markingscreen marking_ui_tst_voicecomment marking_ui_tst_markingviews
  assignments_ui_tst_taskhub assignments_ui_tst_handover
  communication_ui_tst_chatscreens app_ui_tst_homechat
  communication_ui_tst_classcirclescreen communication_ui_tst_classcircleactions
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

runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime" XDG_DATA_HOME="$runtime/data" QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Leaks that Qt's platform libraries keep for the life of the process.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
dbus-run-session -- sh -c '
  echo -n tc-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  ctest --test-dir "$0" -R "$1" --output-on-failure -j "$(nproc)" --timeout 600
' "$dir" "$tests"

((seconds > 0)) || exit 0
# One fuzz target per core at a time; a target that finds a fault leaves a
# mark, and its input is kept in fuzz/found/<name>.
fuzz() {
  local name=$1 fuzzer=$2
  if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$runtime/found-$name/" "$runtime/corpus-$name" >"$runtime/log-$name" 2>&1; then
    touch "$runtime/failed-$name"
  fi
}
for fuzzer in "$dir"/fuzz/tc-fuzz-*; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
  name=${fuzzer##*/tc-fuzz-}
  corpus="$runtime/corpus-$name"
  cp -r "fuzz/corpus/$name" "$corpus"
  # Inputs that once found a fault start the run too.
  if [ -d "fuzz/regressions/$name" ]; then cp "fuzz/regressions/$name"/* "$corpus/"; fi
  mkdir -p "$runtime/found-$name"
  while (($(jobs -rp | wc -l) >= $(nproc))); do wait -n || true; done
  echo "fuzzing $name for ${seconds}s"
  fuzz "$name" "$fuzzer" &
done
wait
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
