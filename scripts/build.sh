#!/usr/bin/env bash
# Configures and builds into build/ (the folder mirrors the installed layout). Extra arguments go
# to CMake's configure step. POS_BUILD_DIR names another build folder (the sanitizer build uses
# build-sanitize/ so it never mixes objects with the normal build). POS_BUILD_TARGETS names the
# targets to build, separated by spaces (every target when unset: the tests among them).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${POS_BUILD_DIR:-$root/build}"
"$root/scripts/deps.sh"
# -O1 without debug information: the terminal waits on the network and the printer, not on the
# processor, and the build stays quick on a two-core machine.
# Warnings are errors in the project's own builds (and so in CI); a plain CMake build only warns.
# clang compiles this code (the tests above all: unoptimised, with many coroutines and templates)
# in under two thirds of GCC's processor time and loads a large precompiled header for little; a
# -DCMAKE_CXX_COMPILER=... argument builds with another compiler (the sanitizer build uses GCC).
compiler=(-DCMAKE_CXX_COMPILER=clang++-14)
for arg in "$@"; do
  case "$arg" in -DCMAKE_CXX_COMPILER=*) compiler=() ;; esac
done
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${compiler[@]}" \
  "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" -DPOS_WERROR=ON "$@" >/dev/null
# Qt's code generator does not notice headers added since the last build; when the set of source
# files changed, make it look again rather than fail to link.
list="$build/.pos-sources"
current="$(cd "$root" && find app platform tests host -name '*.h' -o -name '*.cpp' | sort | md5sum)"
if [ ! -f "$list" ] || [ "$(cat "$list")" != "$current" ]; then
  find "$build" -path '*_autogen/timestamp' -delete
fi
targets=()
if [ -n "${POS_BUILD_TARGETS:-}" ]; then
  read -r -a names <<< "$POS_BUILD_TARGETS"
  targets=(--target "${names[@]}")
fi
cmake --build "$build" "${targets[@]}"
echo "$current" > "$list"
