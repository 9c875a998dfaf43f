#!/usr/bin/env bash
# Every C++ file of the project follows the root .clang-format (clang-format 14). Prints each
# place that differs as file:line and fails; `clang-format -i FILE` mends it.
# Usage: format_check.sh [root]
set -euo pipefail
root="$(cd "${1:-$(dirname "$0")/../..}" && pwd)"
cd "$root"
formatter="$(command -v clang-format-14 || command -v clang-format || true)"
if [ -z "$formatter" ]; then
  echo "clang-format-14 is not installed (scripts/deps.sh installs it)" >&2
  exit 1
fi
dirs=()
for d in app platform host tests tools bench fuzz cmake; do
  [ -d "$d" ] && dirs+=("$d")
done
out="$(find "${dirs[@]}" \( -name 'build*' -o -name '.*' \) -prune -o \
         \( -name '*.h' -o -name '*.cpp' \) -type f -print0 \
       | xargs -0 -r -n 40 -P "$(nproc)" "$formatter" --style=file --dry-run 2>&1 || true)"
places="$(grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' <<<"$out" | cut -d: -f1,2 | sort -u -t: -k1,1 -k2,2n || true)"
if [ -n "$places" ]; then
  sed 's/$/: differs from .clang-format/' <<<"$places"
  echo "$(wc -l <<<"$places") place(s) differ from .clang-format" >&2
  exit 1
fi
if grep -q . <<<"$out"; then
  echo "$out" >&2
  exit 1
fi
