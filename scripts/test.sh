#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless; then the
# sanitizer build of the libraries with the widget-free tests, the main screen
# tests and a fixed, repeatable fuzz stage (scripts/sanitize.sh), and each benchmark once on
# small inputs.
#   --busy   the same with the machine kept busy beside the tests (three busy
#            loops per core, from after the builds to the end; each test's
#            time-out five times as long): a test that races a timer or a
#            fixed wait instead of waiting for what it checks fails here
set -euo pipefail
cd "$(dirname "$0")/.."
busy=0
while (($#)); do
  case "$1" in
    --busy) busy=1 ;;
    *) echo "usage: scripts/test.sh [--busy]" >&2; exit 2 ;;
  esac
  shift
done
scripts/install-deps.sh
scripts/build.sh
clang-format --dry-run --Werror $(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' \
  'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
runtime=$(mktemp -d)
chmod 700 "$runtime"
load=()
stage=
finish() {
  # The busy loops end on every way out, each by its own pid.
  ((${#load[@]} == 0)) || kill "${load[@]}" 2>/dev/null || true
  rm -rf "$runtime"
}
stopped() {
  # A stage under way ends with the script, by its process group.
  [ -z "$stage" ] || kill -TERM -- "-$stage" 2>/dev/null || true
  exit "$1"
}
trap finish EXIT
trap 'stopped 129' HUP
trap 'stopped 130' INT
trap 'stopped 143' TERM
# Runs a stage in a process group of its own and waits for it; the script
# takes a signal at once rather than after the stage.
run_stage() {
  setsid "$@" &
  stage=$!
  local status=0
  wait "$stage" || status=$?
  stage=
  return "$status"
}
scale=1
if ((busy)); then
  # The sanitizer build first, so that only the tests run beside the load.
  scripts/sanitize.sh --build-only
  # Each loop also ends by itself once this script has gone, however it went.
  for ((i = 0; i < 3 * $(nproc); i++)); do
    sh -c 'while kill -0 "$0" 2>/dev/null; do :; done' $$ &
    load+=($!)
  done
  echo "test.sh: ${#load[@]} busy loops beside the tests"
  scale=5
fi
# The test keyring lives in the throw-away folder too.
export XDG_RUNTIME_DIR="$runtime" XDG_DATA_HOME="$runtime/data" QT_QPA_PLATFORM=offscreen
# A private session bus with an unlocked Secret Service for the credential store.
run_stage dbus-run-session -- sh -c '
  echo -n tc-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout "$0"
' $((300 * scale))
run_stage scripts/sanitize.sh --test-timeout $((600 * scale))
run_stage scripts/bench.sh --quick --build build
