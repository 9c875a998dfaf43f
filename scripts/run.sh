#!/usr/bin/env bash
# Installs what is missing, builds and starts the terminal.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
cd "$root/build"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  if command -v xvfb-run >/dev/null 2>&1 && [ "${POS_HEADLESS:-}" = "xvfb" ]; then
    exec xvfb-run -a ./pos "$@"
  fi
  cat >&2 <<MSG
There is no display to show the terminal on. Either
  - run it on a desktop session (DISPLAY or WAYLAND_DISPLAY set),
  - run it under a virtual X server:  POS_HEADLESS=xvfb scripts/run.sh
  - or headless:                      QT_QPA_PLATFORM=offscreen scripts/run.sh
MSG
  exit 1
fi
exec ./pos "$@"
