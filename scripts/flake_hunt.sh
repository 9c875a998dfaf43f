#!/usr/bin/env bash
# Hunts tests that fail only now and then: runs each test program of an existing build many times,
# several copies of it side by side, and sums up the failures by test name. Run it before landing
# a change, best while the machine is busy with something else (a build); CI does not run it.
#
#   scripts/flake_hunt.sh [-j copies] [-r rounds] [-b build-dir] [-o out-dir] [regex]
#
#   -j copies   copies of one program running side by side (default: the number of cores)
#   -r rounds   how many times every program runs its copies (default: 5)
#   -b dir      the build folder holding the test programs (default: build/)
#   -o dir      where the logs go (default: <build>/flake-hunt/); emptied first, so it must be
#               new, empty or an earlier hunt's
#   regex       only the programs whose test name matches (as ctest -R), e.g. 'pin_page|order_hub'
#
# Each program runs as ctest would run it (its command, environment and time limit), directly
# and without ctest, so copies do not share ctest's files. The log of every failed run is kept as
# <out>/<program>/round<r>-copy<c>.log; the others are removed. The exit status is 1 when anything
# failed. Wrap it in `nice` to leave the machine to other work first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
copies="$(nproc)"
rounds=5
build="$root/build"
out=""
while getopts "j:r:b:o:h" option; do
  case "$option" in
    j) copies="$OPTARG" ;;
    r) rounds="$OPTARG" ;;
    b) build="$(cd "$OPTARG" && pwd)" ;;
    o) out="$OPTARG" ;;
    *) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
filter="${1:-}"
out="${out:-$build/flake-hunt}"
if [ ! -f "$build/CTestTestfile.cmake" ]; then
  echo "flake_hunt: no tests in $build; build them first (scripts/build.sh -DPOS_TESTS=ON)" >&2
  exit 2
fi
# The log folder is emptied first, so only a new or empty folder or an earlier hunt's own (it holds
# plan.txt) is taken: a mistyped -o must wipe neither other files nor a file it names.
safe_to_empty() {
  [ ! -e "$1" ] && return 0
  [ -d "$1" ] || return 1
  [ -f "$1/plan.txt" ] || [ -z "$(ls -A "$1")" ]
}
if ! safe_to_empty "$out"; then
  echo "flake_hunt: $out is a file or holds other files;" \
    "name a new or empty folder, or an earlier hunt's" >&2
  exit 2
fi
rm -rf "$out"
mkdir -p "$out"

# One line per program: name, time limit, working folder, then environment and command as
# NUL-free shell words (printf %q), read back with eval.
plan="$out/plan.txt"
(cd "$build" && ctest --show-only=json-v1) | python3 -c '
import json, re, shlex, sys
wanted = re.compile(sys.argv[1]) if sys.argv[1] else None
for test in json.load(sys.stdin)["tests"]:
    name = test["name"]
    if wanted and not wanted.search(name):
        continue
    if "command" not in test:
        print(f"flake_hunt: {name} is not built, skipped", file=sys.stderr)
        continue
    props = {p["name"]: p["value"] for p in test.get("properties", [])}
    env = props.get("ENVIRONMENT", [])
    timeout = int(props.get("TIMEOUT", 1500))
    folder = props.get("WORKING_DIRECTORY", ".")
    words = " ".join(shlex.quote(w) for w in env + ["--"] + test["command"])
    print(name, timeout, shlex.quote(folder), words, sep="\t")
' "$filter" > "$plan"
programs="$(wc -l < "$plan")"
if [ "$programs" -eq 0 ]; then
  echo "flake_hunt: no test program matches '${filter}'" >&2
  exit 2
fi
echo "flake_hunt: $programs programs x $copies copies x $rounds rounds; logs in $out"

# Runs one copy: its log is kept only when it failed, with a line "flake_hunt: exit N" at its end.
run_copy() {
  local log="$1" timeout="$2" folder="$3"
  shift 3
  local status=0
  # The time limit as ctest's (124: the copy ran out of time).
  (cd "$folder" && exec timeout --kill-after=10 "$timeout" env "$@") > "$log" 2>&1 < /dev/null \
    || status=$?
  if [ "$status" -eq 0 ]; then
    rm -f "$log"
  else
    echo "flake_hunt: exit $status" >> "$log"
  fi
}

runs=0
failed_runs=0
for ((round = 1; round <= rounds; round++)); do
  while IFS=$'\t' read -r name timeout folder words; do
    mkdir -p "$out/$name"
    eval "set -- $words"
    # env's own arguments end at "--"; what follows is the program and its arguments.
    environment=()
    while [ "$1" != "--" ]; do
      environment+=("$1")
      shift
    done
    shift
    eval "folder=$folder"
    for ((copy = 1; copy <= copies; copy++)); do
      run_copy "$out/$name/round$round-copy$copy.log" "$timeout" "$folder" \
        "${environment[@]}" "$@" &
    done
    wait
    runs=$((runs + copies))
    failed=$(find "$out/$name" -name "round$round-*.log" | wc -l)
    failed_runs=$((failed_runs + failed))
    if [ "$failed" -gt 0 ]; then
      echo "round $round: $name failed in $failed of $copies copies"
    fi
  done < "$plan"
  echo "round $round of $rounds done: $failed_runs failed runs of $runs so far"
done

# The summary: each failed test by name with the number of runs it failed in; a run that
# ended without a failed test (a crash, a time limit) counts under the test that was running
# then, or under the program's name when none was.
summary="$out/summary.txt"
find "$out" -name 'round*.log' | sort | while read -r log; do
  program="$(basename "$(dirname "$log")")"
  tests="$(grep -E '^\[  FAILED  \] [A-Za-z0-9_/.]+( \(|,|$)' "$log" | awk '{print $4}' \
    | tr -d , | sort -u || true)"
  if [ -z "$tests" ]; then
    ending="$(tail -n 1 "$log" | sed 's/^flake_hunt: //')"
    running="$(awk '/^\[ RUN      \] /{t=$4} /^\[       OK \] |^\[  FAILED  \] /{t=""}
      END{print t}' "$log")"
    if [ -n "$running" ]; then
      echo "$program: $running (ended while running: $ending)"
    else
      echo "$program (no failed test: $ending)"
    fi
  else
    echo "$tests" | sed "s|^|$program: |"
  fi
done | sort | uniq -c | sort -rn > "$summary"
echo
echo "flake_hunt: $programs programs x $copies copies x $rounds rounds = $runs runs, $failed_runs failed"
if [ -s "$summary" ]; then
  echo "failed tests (runs failed in):"
  cat "$summary"
  exit 1
fi
