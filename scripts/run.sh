#!/usr/bin/env bash
# Installs what is missing, builds, starts the sandbox server on a free port
# and the app pointed at it. Extra arguments go to the app.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build

# One run at a time in a clone: two would share the sandbox's data, its
# port and log, the app's home and its keyring. The lock is held by this
# script and by everything it starts (they inherit it), so it is free once
# the last of them has ended, however the run ended; the file names the
# script while it runs.
lockfile=build/run.lock
exec {lock}>>"$lockfile"
if ! flock -n "$lock"; then
  holder=$(cat "$lockfile" 2>/dev/null || true)
  if [[ "$holder" =~ ^[0-9]+$ ]] && grep -qas 'run\.sh' "/proc/$holder/cmdline"; then
    echo "run.sh: this clone is running already (scripts/run.sh, pid $holder); end that run first, or run" \
      "another clone: two runs would share the sandbox, the app's home and its keyring" >&2
    exit 1
  fi
  # The last run has gone (killed, say) but what it started is still ending.
  echo "run: waiting for what the last run of this clone started to end"
  if ! flock -w 60 "$lock"; then
    echo "run.sh: what the last run of this clone started still runs a minute later; these processes" \
      "hold $lockfile:" >&2
    exec {lock}>&-
    find /proc/[0-9]*/fd -maxdepth 1 -lname "$PWD/$lockfile" 2>/dev/null | cut -d/ -f3 | sort -un |
      while read -r pid; do echo "  $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"; done >&2
    exit 1
  fi
fi
echo $$ >"$lockfile"

# Whatever this script starts for a while runs in a process group of its
# own, which ends with this script however it ends (killed with -9 too): see
# scripts/run-group.sh. `started` is the group's id, the pid of the group's
# first process. `groups` holds every group started: this script ends each
# as a whole, until it is gone, also once its first process has ended (killed
# on its own, say) while the rest of the group runs on. So does the run's
# keeper (below) once this script has gone: each group is listed in the
# run's folder, by the group's first process itself before it starts the
# command, so that none is missed whenever this script is killed.
started=""
groups=()
start_group() {
  # Not the first of a process group, the subshell gets a session of its
  # own in place: the session's id, and the group's, is its pid.
  (
    echo "$BASHPID" >>"$run_tmp/groups"
    exec setsid setpriv --pdeathsig TERM scripts/run-group.sh "$$" "$@"
  ) &
  started=$!
  groups+=("$started")
}
# Whether a process of the group runs still (one that has ended, waiting
# for its parent, or for init, to collect its status, does not count).
group_runs() {
  ps -e -o pgid=,stat= | awk -v group="$1" '$1 == group && $2 !~ /^Z/ { found = 1 } END { exit !found }'
}
# Each group whole, with SIGTERM, until it is gone; one still there 15 s
# later is killed (an app that hangs, say). What even that does not end
# within 15 s more is named, and left.
end_groups() {
  local group signal=TERM deadline=$((SECONDS + 15)) left
  while ((${#groups[@]})); do
    if ((SECONDS >= deadline + 15)); then
      echo "run.sh: these processes of the run did not end:" >&2
      ps -e -o pgid=,pid=,args= | awk -v groups=" ${groups[*]} " 'index(groups, " " $1 " ")' >&2 || true
      break
    fi
    for group in "${groups[@]}"; do
      kill -"$signal" -- "-$group" 2>/dev/null || true
    done
    left=()
    for group in "${groups[@]}"; do
      group_runs "$group" && left+=("$group")
    done
    groups=(${left[@]+"${left[@]}"})
    ((${#groups[@]})) || break
    signal=0
    ((SECONDS < deadline)) || signal=KILL
    sleep 0.1
  done
}

# The run's own temporary folder: everything it starts keeps its temporary
# files there (TMPDIR; the virtual display's authority file, the private
# sound server's and keyring's folders), and it goes with the run.
run_tmp=""
keeper=""
# Whatever way the run stops (the app exits, Ctrl-C, its terminal closed,
# a kill), it ends everything it started. The app and what it runs under
# (virtual display, VNC server, private bus and keyring daemon) form one
# group, which ends as one: some of them take a SIGHUP for a reload and
# would stay.
cleanup() {
  trap '' HUP INT TERM
  # Ending: a run started now waits for what this one started to end.
  : >"$lockfile" 2>/dev/null || true
  end_groups
  [ -z "$run_tmp" ] || rm -rf "$run_tmp"
  if [ -n "$keeper" ]; then
    kill -KILL -- "-$keeper" 2>/dev/null || true
    wait "$keeper" 2>/dev/null || true
  fi
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/tc-run.XXXXXX")
# Should this script be killed with -9, its keeper does what it would have
# done: it ends every group the run started (listed in the folder's
# `groups`) as end_groups does, killing what does not end on SIGTERM 15 s
# later, and removes the folder once they have all ended (what not even
# SIGKILL ends keeps it). It holds the lock until then: a run started
# meanwhile waits for it too.
setsid bash -c "$(declare -f group_runs end_groups)"'
  starter=$1 folder=$2 lock=$3
  tail --pid="$starter" -s 0.2 -f /dev/null {lock}>&-
  groups=()
  [ ! -e "$folder/groups" ] || mapfile -t groups <"$folder/groups"
  end_groups
  ((${#groups[@]})) || rm -rf "$folder"
' run-keeper "$$" "$run_tmp" "$lock" </dev/null >/dev/null 2>&1 &
keeper=$!
export TMPDIR="$run_tmp"

# In the foreground, with the terminal for a password; not holding the lock,
# should it start a system service. It ends with this script, however that
# ends (sent SIGTERM by the kernel), and does not start once it has gone.
setpriv --pdeathsig TERM bash -c '[ "$PPID" = "$1" ] && exec scripts/install-deps.sh' install-deps "$$" {lock}>&-
status=0
start_group scripts/build.sh
build=$started
wait "$build" || status=$?
[ "$status" = 0 ] || exit "$status"

data="${TC_SANDBOX_DATA:-$PWD/build/sandbox-data}"
mkdir -p "$data"
log="$data/sandbox.log"
# The sandbox listens where it did last time when that port is free: the
# addresses its replies gave (portraits the chat kit keeps, say) stay good
# across runs.
port=$(cat "$data/port" 2>/dev/null || echo 0)
case "$port" in ''|*[!0-9]*) port=0 ;; esac
start_sandbox() {
  start_group build/tools/sandbox/tc-sandbox --port "$1" --data "$data" >"$log" 2>&1
  sandbox=$started
}
start_sandbox "$port"
# Whether a sound server answers. Asking makes the folder the user's server
# would have in the runtime folder; one this made is not left behind.
sound_server_answers() {
  local made="" answers=0
  [ -z "${XDG_RUNTIME_DIR:-}" ] || [ -e "$XDG_RUNTIME_DIR/pulse" ] || made=1
  pactl info >/dev/null 2>&1 {lock}>&- || answers=1
  [ -z "$made" ] || rmdir "$XDG_RUNTIME_DIR/pulse" 2>/dev/null || true
  return "$answers"
}
# No sound server answering: a private one with a silent microphone and a
# speaker that plays nowhere, so the talk button records.
if command -v pulseaudio >/dev/null && command -v pactl >/dev/null && ! sound_server_answers; then
  pulse_dir=$(mktemp -d)
  chmod 700 "$pulse_dir"
  start_group env HOME="$pulse_dir" XDG_RUNTIME_DIR="$pulse_dir" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --realtime=no --high-priority=no \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$pulse_dir/native" \
    --load="module-null-sink sink_name=speaker" --load="module-null-source source_name=microphone" \
    >"$data/pulseaudio.log" 2>&1
  pulse=$started
  export PULSE_SERVER="unix:$pulse_dir/native"
  # Until it answers or has ended, within a minute however busy the machine.
  deadline=$((SECONDS + 60))
  until pactl info >/dev/null 2>&1; do
    kill -0 "$pulse" 2>/dev/null && ((SECONDS < deadline)) || break
    sleep 0.1
  done
  pactl set-default-source microphone >/dev/null 2>&1 || true
  echo "sound: private PulseAudio (log: $data/pulseaudio.log)"
fi
# Until it listens or has ended: a first start makes the demo data, which
# takes as long as it takes on a busy machine.
wait_for_sandbox() {
  until grep -q 'listening on' "$log"; do
    kill -0 "$sandbox" 2>/dev/null || return 1
    sleep 0.1
  done
}
if ! wait_for_sandbox && [ "$port" != 0 ] && grep -q 'cannot listen on' "$log"; then
  echo "sandbox: port $port, where it listened last time, is taken (by another program); it listens on a free" \
    "one instead (addresses the app kept from the sandbox's last run may not load)"
  start_sandbox 0
  wait_for_sandbox || true
fi
url=$(grep -o 'http://127.0.0.1:[0-9]*' "$log" | head -n1)
[ -n "$url" ] || { cat "$log"; echo "the sandbox did not start" >&2; exit 1; }
echo "${url##*:}" >"$data/port"
echo "sandbox: $url (log: $log)"
grep -m1 'demo account' "$log" || true
im=$(grep -o 'ws://127.0.0.1:[0-9]*' "$log" | head -n1)
echo "chat service: $im; chat as a parent of child 300101 with:"
echo "  build/tools/sandbox/tc-im-parent --service $im --token \$(build/tools/sandbox/tc-sandbox --data $data --parent-token 300101 | tail -n1)"
export QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
home="${TC_HOME:-$PWD/build/app-home}"
mkdir -p "$home"
app=(build/teacher-client --server "$url" --im-service "$im" --home "$home" "$@")
# A new teacher's photo library is empty: unless --photos (or TC_PHOTOS)
# names another folder, the home's Pictures folder gets a few demo photos.
photos_given=""
for arg in "$@"; do
  case "$arg" in --photos|--photos=*) photos_given=1 ;; esac
done
if [ -z "$photos_given" ] && [ -z "${TC_PHOTOS:-}" ]; then
  build/tools/sandbox/tc-sandbox --make-photos "$home/Pictures"
  echo "photos: $home/Pictures (demo pictures; --photos DIR uses another folder)"
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No display: a virtual one (Xvfb), with a VNC server to look at it.
  app=(scripts/virtual-display.sh "$data/x11vnc.log" "${app[@]}")
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-daemon >/dev/null &&
   command -v gnome-keyring-daemon >/dev/null; then
  # No session bus, so no Secret Service for the remembered password: give
  # the app a private one, whose keyring is kept with the app's home folder
  # (see the script).
  app=(scripts/keyring-session.sh "$home/Library/Keyring" "${app[@]}")
fi
# A session of its own (no terminal: its SIGHUP and Ctrl-C reach this
# script, which ends the whole group); waited for in the background so that
# a signal reaches the traps at once.
start_group "${app[@]}"
chain=$started
wait "$chain" || status=$?
exit "$status"
