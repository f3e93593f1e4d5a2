#!/usr/bin/env bash
# Builds the widget-free libraries and their tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, in build-asan/), runs those tests, then
# runs each fuzz target for a few seconds on a copy of its seeds.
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
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" \
    -DTC_WIDGET_FREE_ONLY=ON -DTC_SANITIZE=ON -DTC_FUZZ=ON
fi
cmake --build "$dir" -j "$(nproc)"

runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
export XDG_RUNTIME_DIR="$runtime" XDG_DATA_HOME="$runtime/data" QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
dbus-run-session -- sh -c '
  echo -n tc-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  ctest --test-dir "$0" --output-on-failure -j "$(nproc)" --timeout 600
' "$dir"

((seconds > 0)) || exit 0
status=0
for fuzzer in "$dir"/fuzz/tc-fuzz-*; do
  [ -f "$fuzzer" ] && [ -x "$fuzzer" ] || continue
  name=${fuzzer##*/tc-fuzz-}
  corpus="$runtime/corpus-$name"
  cp -r "fuzz/corpus/$name" "$corpus"
  # Inputs that once found a fault start the run too.
  if [ -d "fuzz/regressions/$name" ]; then cp "fuzz/regressions/$name"/* "$corpus/"; fi
  mkdir -p "$runtime/found-$name"
  echo "fuzzing $name for ${seconds}s"
  if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$runtime/found-$name/" "$corpus" >"$runtime/log-$name" 2>&1; then
    status=1
    tail -n 40 "$runtime/log-$name" >&2
    mkdir -p "fuzz/found/$name"
    cp "$runtime/found-$name"/* "fuzz/found/$name/" 2>/dev/null || true
    echo "fuzz target $name found a fault; its input is in fuzz/found/$name" >&2
  fi
done
exit $status
