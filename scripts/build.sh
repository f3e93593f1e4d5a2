#!/usr/bin/env bash
# Configures and builds into ./build (incremental on later runs).
set -euo pipefail
cd "$(dirname "$0")/.."
# -O1 without debug information: the app and the tests build in a fraction of
# the time and run as fast as they need to; the benchmarks build their own
# optimised tree (scripts/bench.sh).
# clang: it reads a precompiled header lazily, where GCC loads all of its
# 200-280 MB on every compile (seconds of CPU per file, more than it saves).
[ -f build/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG"
cmake --build build -j "$(nproc)"
