#!/usr/bin/env bash
# Leads the process group of a command that scripts/run.sh starts: it ends
# the group when the command ends, when it is sent SIGTERM, and when the
# script that started it is gone, however that went (killed with -9 too:
# started under `setpriv --pdeathsig TERM`, it is then sent SIGTERM by the
# kernel).
#   setsid setpriv --pdeathsig TERM scripts/run-group.sh STARTER_PID COMMAND [ARGUMENT...]
# STARTER_PID is the starting script's pid: should that script be gone
# already (before the kernel was told to warn), the command is not started.
starter=$1
shift
trap 'trap "" TERM; kill -TERM 0; wait; exit 143' TERM
read -r stat <"/proc/$$/stat"
read -ra stat <<<"${stat##*) }"
[ "${stat[1]}" = "$starter" ] || exit 143
"$@" &
status=0
wait "$!" || status=$?
trap "" TERM
kill -TERM 0
exit "$status"
