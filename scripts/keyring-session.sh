#!/usr/bin/env bash
# Runs a command with a Secret Service of its own on a session bus of its
# own, for a machine without a desktop session: a password the app
# remembers at sign-in is there on the next run (and gone after a sign-out,
# as the app deletes it).
#   scripts/keyring-session.sh DIR COMMAND [ARGUMENT...]
# The keyring is kept in DIR/data, in a folder only this user may enter. It
# is unlocked with a random password made at its first run and kept beside
# it in DIR/password, a file only this user may read; the keyring itself
# stays encrypted with it. A keyring that no longer opens whole with that
# password (it stays locked, or the daemon could not read it) would refuse
# every password remembered in it, and the daemon would ask to unlock it on
# every read, in a prompt that may lie hidden under the app's window and
# take the keyboard: it is replaced by a new, empty one, and this says so.
# So is a keyring the daemon dies on, when it does start on an empty one (a
# daemon that is only slow to answer keeps the keyring).
# A DIR this script cannot make private (another user's, or immutable) runs
# the command without a Secret Service: nothing is remembered, and this
# says which folder to fix.
# The bus and the keyring daemon end with the command, and when this script
# is stopped (SIGHUP, SIGINT, SIGTERM), the command with them.
set -euo pipefail
keyring=$1
shift
work=$(mktemp -d)
chmod 700 "$work"
# Why the keyring cannot be used in this run, if it cannot.
unusable=""
why=$({ mkdir -p -m 700 "$keyring" && chmod 700 "$keyring"; } 2>&1) || unusable=${why:-"cannot make it"}
# The daemon keeps its control socket in a runtime folder of its own; the
# command gets one too when it has none.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR="$work"
fi

address=""
bus_pid=""
daemon_pid=""
command_pid=""
stop_service() {
  local pid
  for pid in "$daemon_pid" "$bus_pid"; do
    [ -z "$pid" ] || kill "$pid" 2>/dev/null || true
  done
  for pid in "$daemon_pid" "$bus_pid"; do
    [ -z "$pid" ] || wait "$pid" 2>/dev/null || true
  done
  daemon_pid=""
  bus_pid=""
}
cleanup() {
  [ -z "$command_pid" ] || kill "$command_pid" 2>/dev/null || true
  stop_service
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# A bus and, on it, the keyring daemon unlocked with the kept password, on
# the kept keyring or the one in the data folder given. Sets `address`;
# fails when the daemon has not taken the service's name a minute after the
# start, however busy the machine (a bus without it would start another
# daemon, on another keyring), with status 2 when the daemon has ended.
start_service() {
  local data=${1:-$keyring/data} deadline=$((SECONDS + 60)) waiter ended="" status=0
  : >"$work/address"
  # (Its runtime folder the script's own: the bus makes a folder there.)
  XDG_RUNTIME_DIR="$work" dbus-daemon --session --nofork --address="unix:path=$work/bus" --print-address=1 \
    >"$work/address" 2>/dev/null &
  bus_pid=$!
  # Its address, once it listens.
  until [ -s "$work/address" ]; do
    kill -0 "$bus_pid" 2>/dev/null && ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
  address=$(head -n1 "$work/address")
  [ -n "$address" ] || return 1
  DBUS_SESSION_BUS_ADDRESS="$address" XDG_RUNTIME_DIR="$work" XDG_DATA_HOME="$data" \
    gnome-keyring-daemon --foreground --unlock --components=secrets <"$keyring/password" >/dev/null 2>&1 &
  daemon_pid=$!
  # The name taken, or the daemon ended, whichever comes first.
  gdbus wait --address "$address" --timeout $((deadline > SECONDS ? deadline - SECONDS : 1)) \
    org.freedesktop.secrets >/dev/null 2>&1 &
  waiter=$!
  wait -n -p ended "$waiter" "$daemon_pid" || status=$?
  if [ "$ended" != "$waiter" ]; then
    kill "$waiter" 2>/dev/null || true
    wait "$waiter" 2>/dev/null || true
    return 2
  fi
  [ "$status" = 0 ] || return 1
  kill -0 "$daemon_pid" 2>/dev/null || return 2
}
service_call() {
  local dest=$1 path=$2 method=$3
  shift 3
  DBUS_SESSION_BUS_ADDRESS="$address" dbus-send --session --reply-timeout=10000 --print-reply --dest="$dest" \
    "$path" "$method" "$@" 2>/dev/null
}
keyring_files() {
  local file
  for file in "$keyring"/data/keyrings/*.keyring; do
    if [ -e "$file" ]; then echo "${file##*/}"; fi
  done
}

# Whether a daemon that has ended would start on an empty keyring: then it
# was the kept keyring that ended it.
daemon_starts_empty() {
  local started=0
  start_service "$work/empty" || started=$?
  stop_service
  [ "$started" = 0 ]
}

# Whether the kept keyring no longer opens whole with the kept password: a
# collection in it stayed locked, the daemon could not read a keyring file
# and made a new one beside it, or it ended on it. When no answer comes
# while the daemon still runs (a slow one), it is kept.
keyring_broken() {
  [ -d "$keyring/data/keyrings" ] || return 1
  local before broken="" collection started=0
  before=$(keyring_files)
  start_service || started=$?
  if [ "$started" = 0 ]; then
    for collection in $(service_call org.freedesktop.secrets /org/freedesktop/secrets \
      org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Service string:Collections |
      grep -o '"/[^"]*"' | tr -d '"'); do
      service_call org.freedesktop.secrets "$collection" org.freedesktop.DBus.Properties.Get \
        string:org.freedesktop.Secret.Collection string:Locked | grep -q 'boolean true' && broken=1
    done
    kill -0 "$daemon_pid" 2>/dev/null || started=2
  fi
  stop_service
  if [ "$started" = 2 ]; then
    daemon_starts_empty && broken=1
  elif [ "$started" = 0 ]; then
    [ "$(keyring_files)" = "$before" ] || broken=1
  fi
  [ -n "$broken" ]
}

if [ -z "$unusable" ]; then
  renew=""
  # A password that is not a plain file (a folder, say) is no password.
  if [ ! -f "$keyring/password" ] || [ ! -s "$keyring/password" ]; then
    renew=1
    [ ! -d "$keyring/data" ] || echo "keyring: a new one (no unlock password was kept for the old one)"
  # (Quiet: a daemon that dies on the keyring is told of below, not by the shell.)
  elif keyring_broken 2>/dev/null; then
    renew=1
    echo "keyring: a new one (the old one no longer opens with its kept unlock password, or is damaged)"
  fi
  if [ -n "$renew" ]; then
    rm -rf "$keyring/data" "$keyring/password"
    (umask 077 && od -An -tx1 -N24 /dev/urandom | tr -d ' \n' >"$keyring/password.new" &&
      mv "$keyring/password.new" "$keyring/password")
  fi
  why=$(chmod 600 "$keyring/password" 2>&1) || unusable=${why:-"cannot make its password private"}
fi
if [ -n "$unusable" ]; then
  echo "keyring: $keyring cannot be made open to you only ($unusable); nothing is remembered in this run." \
    "Fix that folder for the next one (its owner: ls -ld; its attributes: lsattr -d, chattr -i)" >&2
else
  echo "keyring: $keyring (kept for the next run; its unlock password in $keyring/password, readable by you only)"
  start_service || {
    echo "keyring: the keyring daemon did not start; nothing is remembered in this run" >&2
    stop_service
  }
fi
status=0
# In the background, so that a signal reaches the traps at once; with this
# script's input, which a command in the background would not get.
DBUS_SESSION_BUS_ADDRESS="$address" "$@" <&0 &
command_pid=$!
wait "$command_pid" || status=$?
command_pid=""
exit "$status"
