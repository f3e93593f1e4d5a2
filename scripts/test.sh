#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless; then the
# sanitizer build of the libraries with the widget-free tests, the main screen
# tests and a fixed, repeatable fuzz stage (scripts/sanitize.sh), and each benchmark once on
# small inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
clang-format --dry-run --Werror $(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' \
  'bench/*.cpp' 'bench/*.h' 'fuzz/*.cpp' 'fuzz/*.h')
runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
# The test keyring lives in the throw-away folder too.
export XDG_RUNTIME_DIR="$runtime" XDG_DATA_HOME="$runtime/data" QT_QPA_PLATFORM=offscreen
# A private session bus with an unlocked Secret Service for the credential store.
dbus-run-session -- sh -c '
  echo -n tc-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 300
'
scripts/sanitize.sh
scripts/bench.sh --quick --build build
