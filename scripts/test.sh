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
  # A stage under way ends with the script, by its process group (or by its
  # pid, should the signal come before it has one).
  [ -z "$stage" ] || kill -TERM -- "-$stage" "$stage" 2>/dev/null || true
  exit "$1"
}
trap finish EXIT
trap 'stopped 129' HUP
trap 'stopped 130' INT
trap 'stopped 143' TERM
# Runs a stage in a process group of its own and waits for it; the script
# takes a signal at once rather than after the stage. The group stays in
# this script's session: the kernel's automatic group scheduling shares the
# processor equally between sessions, whatever their number of processes,
# so a stage in a session of its own would take half of each core from
# three busy loops in this one. With busy loops, the stage first checks that
# it shares their scheduling group (and stops loudly if not). Its input is
# nothing: a process group in the background that read the terminal would
# be stopped.
run_stage() {
  perl -e '
    setpgrp(0, 0) or die "test.sh: the stage gets no process group of its own: $!\n";
    my $loop = shift @ARGV;
    if ($loop ne "" && -e "/proc/self/autogroup") {
      my $group = sub {
        open(my $f, "<", "/proc/$_[0]/autogroup") or die "test.sh: no scheduling group of $_[0]: $!\n";
        return (split " ", scalar <$f>)[0];
      };
      my ($mine, $theirs) = ($group->("self"), $group->($loop));
      die "test.sh: the stage runs in scheduling group $mine, the busy loops in $theirs: they would not load it\n"
        if $mine ne $theirs;
    }
    exec { $ARGV[0] } @ARGV or die "test.sh: cannot run $ARGV[0]: $!\n";
  ' -- "${load[0]:-}" "$@" </dev/null &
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
# The stage has a budget of its own, half an hour (five times as long when
# busy): a regression that hangs many tests ends it in time, naming the
# tests that did not start (scripts/ctest-stage.sh).
run_stage dbus-run-session -- sh -c '
  echo -n tc-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  TC_TEST_TIMEOUT=$0 scripts/ctest-stage.sh build "$1" --output-on-failure -j "$(nproc)" --timeout "$0"
' $((600 * scale)) $((1800 * scale))
run_stage scripts/sanitize.sh --test-timeout $((1200 * scale)) --budget $((1800 * scale))
run_stage scripts/bench.sh --quick --build build
