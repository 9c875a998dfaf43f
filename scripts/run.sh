#!/usr/bin/env bash
# Installs what is missing, builds what it starts (not the tests) and starts the terminal.
#   scripts/run.sh          against the back office named in data/assets/config/production.json
#   scripts/run.sh --demo   against a local demo back office with a seeded shop (its pairing code
#                           and staff PINs are printed); the terminal keeps its configuration,
#                           preferences and API key in build/demo-data, apart from a real one's.
#                           Its printers are stand-ins on 127.0.0.1 that print what they receive
#                           (their addresses are written into the demo's preferences).
#                           The demo back office keeps the terminal's API key, its orders and the
#                           open shift in build/demo-data/backoffice, so a second start goes on
#                           where the first stopped (remove that folder to start the shop afresh).
#                           POS_DEMO_PUSH_INTERVAL sets the seconds between pushed web orders (0: none).
#                           POS_DEMO_CALL_INTERVAL sets the seconds between incoming calls (0: none).
#                           POS_DEMO_LOSE_PAYMENT_ANSWERS books that many payments and cuts their
#                           answers short (default 0).
#                           POS_DEMO_LATE_STATUS answers status changes that many seconds late (0: at once).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
demo=0
if [ "${1:-}" = "--demo" ]; then
  demo=1
  shift
fi
# Only what it starts: the program (its library and assets come with it) and, for --demo, the demo
# back office. scripts/test.sh builds the tests.
targets="pos"
if [ "$demo" = 1 ]; then
  targets="pos pos-demo-backoffice"
fi
POS_BUILD_TARGETS="$targets" "$root/scripts/build.sh"
cd "$root/build"
launcher=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  if command -v xvfb-run >/dev/null 2>&1 && [ "${POS_HEADLESS:-}" = "xvfb" ]; then
    launcher=(xvfb-run -a)
  else
    cat >&2 <<MSG
There is no display to show the terminal on. Either
  - run it on a desktop session (DISPLAY or WAYLAND_DISPLAY set),
  - run it under a virtual X server:  POS_HEADLESS=xvfb scripts/run.sh
  - or headless:                      QT_QPA_PLATFORM=offscreen scripts/run.sh
MSG
    exit 1
  fi
fi
if [ "$demo" = 0 ]; then
  exec "${launcher[@]}" ./pos "$@"
fi

data="$root/build/demo-data"
mkdir -p "$data"
rm -rf "$data/assets"
cp -r "$root/build/data/assets" "$data/assets"
config="$data/assets/config/production.json"
rm -f "$config"
./pos-demo-backoffice --config-out "$config" --preferences-out "$data/preferences.ini" \
  --data-dir "$data/backoffice" \
  --push-interval "${POS_DEMO_PUSH_INTERVAL:-45}" \
  --call-interval "${POS_DEMO_CALL_INTERVAL:-60}" \
  --lose-payment-answers "${POS_DEMO_LOSE_PAYMENT_ANSWERS:-0}" \
  --late-status "${POS_DEMO_LATE_STATUS:-0}" &
office=$!
trap 'kill "$office" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -f "$config" ] && break
  if ! kill -0 "$office" 2>/dev/null; then
    echo "The demo back office did not start." >&2
    exit 1
  fi
  sleep 0.1
done
[ -f "$config" ] || { echo "The demo back office did not start in time." >&2; exit 1; }
POS_DATA_DIR="$data" "${launcher[@]}" ./pos "$@"
