#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) into
# build-fuzz/ and runs each one for a bounded time, at most three at once.
#   scripts/fuzz.sh [seconds] [target...]   default: 600 seconds for every target
# Each target starts from its seeds in fuzz/corpus/<target>/ and grows its own corpus in
# build-fuzz/corpus/<target>/; a crash, hang or memory blow-up is written to
# build-fuzz/findings/<target>/ and the run's log to build-fuzz/logs/<target>.log. The script fails
# when any target made a finding.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-600}"
shift || true
build="${POS_FUZZ_BUILD_DIR:-$root/build-fuzz}"
parallel="${POS_FUZZ_JOBS:-3}"

"$root/scripts/deps.sh" --fuzz
# clang 14 cannot place the function sanitizer's prologue data on the split parts of a coroutine
# ("Cannot represent a difference across sections"), so that one check is left out.
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize=function"
flags+=" -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g -DNDEBUG" "-DCMAKE_CXX_FLAGS=$flags" \
  -DPOS_FUZZ=ON -DPOS_TESTS=OFF >/dev/null
cmake --build "$build" --target fuzz_all

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(cd "$root/fuzz/corpus" && ls)
fi

run_one() {
  local target="$1"
  mkdir -p "$build/corpus/$target" "$build/findings/$target" "$build/logs"
  local dict=()
  # The wire keys help the targets that read JSON; the binary answers do without.
  if compgen -G "$root/fuzz/corpus/$target/*.json" >/dev/null; then
    dict=(-dict="$root/fuzz/wire_keys.dict")
  fi
  # An input that runs longer than the timeout or grows past the memory limit is a finding too.
  if "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -max_len=65536 "${dict[@]}" \
      -artifact_prefix="$build/findings/$target/" \
      "$build/corpus/$target" "$root/fuzz/corpus/$target" >"$build/logs/$target.log" 2>&1; then
    echo "$target: no finding in ${seconds}s, $(grep -o 'exec/s: [0-9]*' "$build/logs/$target.log" | tail -1)"
  else
    echo "$target: FINDING, see $build/logs/$target.log and $build/findings/$target/"
    return 1
  fi
}

export -f run_one
export build root seconds
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ {}
