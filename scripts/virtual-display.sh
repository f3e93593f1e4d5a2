#!/usr/bin/env bash
# Runs a command on a virtual X display (Xvfb), for a machine without a
# display. It says which display and which authority file (XAUTHORITY) an X
# client needs with it, and starts a VNC server on 127.0.0.1 only, with a
# password of this run, to look at it.
#   scripts/virtual-display.sh VNC_LOG COMMAND [ARGUMENT...]
set -euo pipefail
log=$1
shift
exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  log=$0
  echo "display: $DISPLAY (a virtual X display made by Xvfb; nothing shows on a screen of this machine)"
  # The display refuses a client without its authority file.
  echo "authority: XAUTHORITY=$XAUTHORITY (an X client needs it with the display, e.g." \
    "XAUTHORITY=$XAUTHORITY DISPLAY=$DISPLAY xdpyinfo)"
  if command -v x11vnc >/dev/null; then
    pw=$(head -c 32 /dev/urandom | base64 | tr -dc A-Za-z0-9 | head -c 8)
    pwfile=$(mktemp)
    x11vnc -storepasswd "$pw" "$pwfile" >/dev/null 2>&1
    x11vnc -display "$DISPLAY" -localhost -noipv6 -rfbauth "$pwfile" -forever -shared -autoport 5900 \
      >"$log" 2>&1 &
    vnc=$!
    port=""
    # Until it says its port or has ended, within a minute however busy the
    # machine.
    deadline=$(($(date +%s) + 60))
    while :; do
      port=$(grep -o "PORT=[0-9]*" "$log" | head -n1 | cut -d= -f2)
      [ -z "$port" ] && kill -0 "$vnc" 2>/dev/null && [ "$(date +%s)" -lt "$deadline" ] || break
      sleep 0.1
    done
    rm -f "$pwfile"
    if [ -n "$port" ]; then
      echo "look at it with a VNC viewer on 127.0.0.1:$port (password $pw), e.g. vncviewer 127.0.0.1::$port"
      echo "  from another machine, forward the port first: ssh -L $port:127.0.0.1:$port <this machine>"
    else
      echo "x11vnc did not start (log: $log)"
    fi
  else
    echo "to look at it, install x11vnc (scripts/install-deps.sh) and run:" \
      "XAUTHORITY=$XAUTHORITY x11vnc -display $DISPLAY -localhost"
  fi
  exec "$@"' "$log" "$@"
