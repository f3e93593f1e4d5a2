#!/usr/bin/env bash
# Installs what is missing, builds, starts the sandbox server on a free port
# and the app pointed at it. Extra arguments go to the app.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
data="${TC_SANDBOX_DATA:-$PWD/build/sandbox-data}"
mkdir -p "$data"
log="$data/sandbox.log"
# The sandbox listens where it did last time when that port is free: the
# addresses its replies gave (portraits the chat kit keeps, say) stay good
# across runs.
port=$(cat "$data/port" 2>/dev/null || echo 0)
case "$port" in ''|*[!0-9]*) port=0 ;; esac
build/tools/sandbox/tc-sandbox --port "$port" --data "$data" >"$log" 2>&1 &
sandbox=$!
pulse=""
pulse_dir=""
cleanup() {
  kill "$sandbox" 2>/dev/null || true
  [ -z "$pulse" ] || kill "$pulse" 2>/dev/null || true
  [ -z "$pulse_dir" ] || rm -rf "$pulse_dir"
}
trap cleanup EXIT
# No sound server answering: a private one with a silent microphone and a
# speaker that plays nowhere, so the talk button records.
if command -v pulseaudio >/dev/null && command -v pactl >/dev/null && ! pactl info >/dev/null 2>&1; then
  pulse_dir=$(mktemp -d)
  chmod 700 "$pulse_dir"
  HOME="$pulse_dir" XDG_RUNTIME_DIR="$pulse_dir" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --realtime=no --high-priority=no \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$pulse_dir/native" \
    --load="module-null-sink sink_name=speaker" --load="module-null-source source_name=microphone" \
    >"$data/pulseaudio.log" 2>&1 &
  pulse=$!
  export PULSE_SERVER="unix:$pulse_dir/native"
  for _ in $(seq 50); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  pactl set-default-source microphone >/dev/null 2>&1 || true
  echo "sound: private PulseAudio (log: $data/pulseaudio.log)"
fi
wait_for_sandbox() {
  for _ in $(seq 100); do
    grep -q 'listening on' "$log" && return 0
    kill -0 "$sandbox" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
if ! wait_for_sandbox && [ "$port" != 0 ]; then
  # That port is taken now: any free one.
  build/tools/sandbox/tc-sandbox --port 0 --data "$data" >"$log" 2>&1 &
  sandbox=$!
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
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null &&
   command -v gnome-keyring-daemon >/dev/null; then
  # No session bus, so no Secret Service for the remembered password: give
  # the app a private one. Its keyring is kept with the app's home folder,
  # in a folder only this user may enter, so that a password remembered at
  # sign-in is there on the next run (and gone after a sign-out, as the app
  # deletes it). It is unlocked with a random password made at its first
  # run and kept beside it in a file only this user may read; the keyring
  # itself stays encrypted with it.
  keyring="$home/Library/Keyring"
  mkdir -p -m 700 "$keyring"
  chmod 700 "$keyring"
  # Whether the kept password no longer opens the keyring: a daemon on a bus
  # of its own unlocks it and says whether the default collection stayed
  # locked. Asked only once that daemon holds the service's name (else the
  # bus would start another daemon, on another keyring); when no answer
  # comes, the keyring is kept.
  keyring_locked() {
    [ -d "$keyring/data/keyrings" ] || return 1
    dbus-run-session -- sh -c '
      XDG_DATA_HOME="$0/data" gnome-keyring-daemon --unlock --components=secrets <"$0/password" >/dev/null 2>&1
      bus() { dbus-send --session --print-reply --dest=org.freedesktop.DBus / "org.freedesktop.DBus.$1" \
        string:org.freedesktop.secrets 2>/dev/null; }
      for _ in $(seq 50); do
        bus NameHasOwner | grep -q "boolean true" && break
        sleep 0.1
      done
      bus NameHasOwner | grep -q "boolean true" || exit 0
      pid=$(bus GetConnectionUnixProcessID | awk "/uint32/ { print \$2 }")
      dbus-send --session --reply-timeout=10000 --print-reply --dest=org.freedesktop.secrets \
        /org/freedesktop/secrets/aliases/default org.freedesktop.DBus.Properties.Get \
        string:org.freedesktop.Secret.Collection string:Locked
      [ -z "$pid" ] || kill "$pid"' "$keyring" </dev/null 2>/dev/null |
      grep -q 'boolean true'
  }
  renew=""
  if [ ! -s "$keyring/password" ]; then
    renew=1
    [ ! -d "$keyring/data" ] || echo "keyring: a new one (no unlock password was kept for the old one)"
  elif keyring_locked; then
    renew=1
    echo "keyring: a new one (the kept unlock password no longer opens the old one)"
  fi
  if [ -n "$renew" ]; then
    # A keyring that cannot be opened refuses every password remembered in
    # it: a new one, with a new unlock password.
    rm -rf "$keyring/data"
    (umask 077 && od -An -tx1 -N24 /dev/urandom | tr -d ' \n' >"$keyring/password.new" &&
      mv "$keyring/password.new" "$keyring/password")
  fi
  chmod 600 "$keyring/password"
  # The keyring daemon's socket lives for this run only.
  runtime=""
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    runtime=$(mktemp -d)
    chmod 700 "$runtime"
    export XDG_RUNTIME_DIR="$runtime"
    trap 'cleanup; rm -rf "$runtime"' EXIT
  fi
  echo "keyring: $keyring (kept for the next run; its unlock password in $keyring/password, readable by you only)"
  dbus-run-session -- sh -c '
    XDG_DATA_HOME="$0/data" gnome-keyring-daemon --unlock --components=secrets <"$0/password" >/dev/null 2>&1
    exec "$@"' "$keyring" "${app[@]}"
else
  "${app[@]}"
fi
