#!/usr/bin/env bash
# Configures and builds into build/ (the folder mirrors the installed layout). Extra arguments go
# to CMake's configure step.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/deps.sh"
# -O1 without debug information: the terminal waits on the network and the printer, not on the
# processor, and the build stays quick on a two-core machine.
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" "$@" >/dev/null
cmake --build "$root/build"
