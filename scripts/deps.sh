#!/usr/bin/env bash
# Installs the Debian packages the terminal needs to build, test and run. Quick when all are there.
#   scripts/deps.sh          what the normal build, the tests and the program need
#   scripts/deps.sh --fuzz   also the sanitizer runtime the fuzz build links (scripts/fuzz.sh)
set -euo pipefail

PACKAGES=(
  cmake ninja-build clang-14 g++ lld pkg-config ccache git clang-format-14 python3
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qt6-multimedia-dev libqt6sql6-sqlite
  libsqlite3-dev
  qcoro-qt6-dev qtkeychain-qt6-dev nlohmann-json3-dev libsimdjson-dev libssl-dev libxcb1-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libgl1-mesa-dev xvfb xauth dbus-daemon
  fonts-inter fonts-material-design-icons-iconfont python3-fonttools
)
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
