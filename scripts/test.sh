#!/usr/bin/env bash
# Installs what is missing, builds and runs every test headless.
#   scripts/test.sh             the normal build in build/
#   scripts/test.sh --sanitize  AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/;
#                               any finding fails the test that made it
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
# The source checks (format, coroutine rules, include directions) take seconds: they run first,
# so a broken rule fails before the build's half hour.
"$root/scripts/deps.sh"
"$root/scripts/checks/run.sh"
case "${1:-}" in
  --sanitize)
    export POS_BUILD_DIR="$root/build-sanitize"
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    # GCC here, clang in the normal build: the tests run on the code of both compilers.
    "$root/scripts/build.sh" -DPOS_TESTS=ON -DCMAKE_CXX_COMPILER=g++ "-DCMAKE_CXX_FLAGS=$flags" \
      "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags" \
      -DPOS_TEST_TIMEOUT=2400
    # Leaks are left to the leak checker's own suppressions file: the platform's font and GL
    # libraries keep process-lifetime allocations that it would otherwise report.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0"
    export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    # Everything runs several times slower here: a test waiting for something to happen may wait
    # four times as long as written before it gives up (tests/support/await.h).
    export POS_TEST_WAIT_SCALE="${POS_TEST_WAIT_SCALE:-4}"
    ;;
  "")
    export POS_BUILD_DIR="$root/build"
    "$root/scripts/build.sh" -DPOS_TESTS=ON
    ;;
  *)
    echo "usage: scripts/test.sh [--sanitize]" >&2
    exit 2
    ;;
esac
export QT_QPA_PLATFORM=offscreen
cd "$POS_BUILD_DIR"
ctest --output-on-failure -j "$(nproc)"
