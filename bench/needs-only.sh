#!/usr/bin/env bash
# Fails when PROGRAM names a shared library as needed beyond the given ones
# and the C and C++ runtime, listing those it names besides; each of those
# brings its own dependencies, which the dynamic loader loads before main.
#   bench/needs-only.sh PROGRAM SONAME...
set -euo pipefail
program=$1
shift
allowed=("$@" libstdc++.so.6 libgcc_s.so.1 libc.so.6 libm.so.6 ld-linux-x86-64.so.2)
needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
[ -n "$needed" ] || { echo "$program: no needed libraries found" >&2; exit 1; }
extra=$(comm -23 <(sort -u <<<"$needed") <(printf '%s\n' "${allowed[@]}" | sort -u))
if [ -n "$extra" ]; then
  echo "$program needs more than ${*}:" >&2
  echo "$extra" >&2
  exit 1
fi
echo "$program needs $(wc -l <<<"$needed") libraries: $(echo $needed)"
