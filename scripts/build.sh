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
# Qt's code generator does not notice headers added since the last build; when the set of source
# files changed, make it look again rather than fail to link.
list="$root/build/.pos-sources"
current="$(cd "$root" && find app platform tests host -name '*.h' -o -name '*.cpp' | sort | md5sum)"
if [ ! -f "$list" ] || [ "$(cat "$list")" != "$current" ]; then
  find "$root/build" -path '*_autogen/timestamp' -delete
fi
cmake --build "$root/build"
echo "$current" > "$list"
