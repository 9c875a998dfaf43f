#!/usr/bin/env bash
# Hunts faults with the fault suite (tests/faults): plays many seeds of every domain (printing,
# money, order hub, updater), each seed a whole run with its own faults, several processes side by
# side, and sums up the broken invariants by name with the seeds that broke them. CI does not run
# it; the ctest entry plays only the suite's fixed seeds.
#
#   scripts/fault_hunt.sh [-n seeds] [-s first-seed] [-j processes] [-d domains] [-b build-dir]
#                         [-o out-dir] [-k]
#
#   -n seeds     how many seeds each domain plays (default: 200)
#   -s first     the first seed (default: 1); seeds first .. first+n-1 are played
#   -j procs     processes side by side, each playing a share of the seeds (default: cores)
#   -d domains   only these domains, as a gtest filter on FaultSuite.<Domain>, e.g. 'Printing:Money'
#                (default: every domain)
#   -b dir       the build folder holding test_faults (default: build/)
#   -o dir       where the logs go (default: <build>/fault-hunt/); emptied first, so it must be
#                new, empty or an earlier hunt's
#   -k           leave out the fault kinds still open (tests/faults/known_open.h), as ctest does;
#                by default every kind is scheduled (--all)
#   --all        the default, said aloud
#
# A seed replays its run: `test_faults --seeds 1 --first S --gtest_filter=FaultSuite.Money` shows
# its trail again (with --leave-out-open for a seed of the ctest run or of a hunt with -k). Keep a seed found failing in the domain's fixed seeds (kFixedSeeds) so that the
# ctest run plays it from then on. The exit status is 1 when any invariant broke.
#
# Each run keeps its terminal's files in a folder of its own under $TMPDIR, or, with TMPDIR unset,
# on the memory filesystem /dev/shm when there is one (no run kills the program between a write
# and its sync, so a disk's syncs would only make the printing domain wait). Set TMPDIR to a folder
# on a disk to play the runs there.
#
# Each process logs a line "SEED domain=... seed=... broken=..." per seed played. To end a long
# hunt early, stop its test_faults processes (pkill -f 'test_faults.*--first'), not the script: it
# then sums up what was played, and names each stopped process's last seed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seeds=200
first=1
procs="$(nproc)"
domains=""
build="$root/build"
out=""
leave_out=0
args=()
for a in "$@"; do
  [ "$a" = "--all" ] || args+=("$a")
done
set -- "${args[@]+"${args[@]}"}"
while getopts "n:s:j:d:b:o:kh" option; do
  case "$option" in
    n) seeds="$OPTARG" ;;
    s) first="$OPTARG" ;;
    j) procs="$OPTARG" ;;
    d) domains="$OPTARG" ;;
    b) build="$(cd "$OPTARG" && pwd)" ;;
    o) out="$OPTARG" ;;
    k) leave_out=1 ;;
    *) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 2 ;;
  esac
done
out="${out:-$build/fault-hunt}"
program="$(find "$build" -name test_faults -type f -perm -u+x | head -n 1)"
if [ -z "$program" ]; then
  echo "fault_hunt: no test_faults in $build; build it first" \
    "(cmake --build $build --target test_faults)" >&2
  exit 2
fi
if [ -e "$out" ] && ! { [ -d "$out" ] && { [ -f "$out/plan.txt" ] || [ -z "$(ls -A "$out")" ]; }; }; then
  echo "fault_hunt: $out is a file or holds other files;" \
    "name a new or empty folder, or an earlier hunt's" >&2
  exit 2
fi
rm -rf "$out"
mkdir -p "$out"
# The processes run in the program's folder: the logs' folder is named from the root.
out="$(cd "$out" && pwd)"
filter="FaultSuite.*"
if [ -n "$domains" ]; then
  filter="$(echo "$domains" | sed 's/[^:][^:]*/FaultSuite.&/g')"
fi
echo "seeds $first..$((first + seeds - 1)) of $filter in $procs processes" > "$out/plan.txt"
echo "fault_hunt: seeds $first..$((first + seeds - 1)), $procs processes, logs in $out"

# Each process plays a contiguous share of the seeds.
share=$(((seeds + procs - 1) / procs))
started=$(date +%s)
for ((p = 0; p < procs; p++)); do
  from=$((first + p * share))
  count=$share
  if [ $((from + count)) -gt $((first + seeds)) ]; then
    count=$((first + seeds - from))
  fi
  [ "$count" -gt 0 ] || continue
  (
    cd "$(dirname "$program")"
    FAULT_LEAVE_OUT_OPEN="$leave_out" QT_QPA_PLATFORM=offscreen \
      XDG_RUNTIME_DIR="$build/runtime" \
      "$program" --gtest_color=no --gtest_filter="$filter" --seeds "$count" --first "$from" \
      > "$out/process$p.log" 2>&1 < /dev/null || echo "fault_hunt: exit $?" >> "$out/process$p.log"
  ) &
done
wait
took=$(($(date +%s) - started))

# The summary: each broken invariant with its domain, how many seeds broke it and the first few.
# A hunt where every invariant held has no FAULT line: that is no error of the script.
summary="$out/summary.txt"
{ grep -hE '^FAULT ' "$out"/process*.log || true; } | python3 -c '
import collections, re, sys
seeds = collections.defaultdict(list)
for line in sys.stdin:
    m = re.match(r"FAULT invariant=(\S+) domain=(\S+) seed=(\d+) kinds=(\S+)", line)
    if m:
        seeds[(m.group(2), m.group(1))].append((int(m.group(3)), m.group(4)))
for (domain, invariant), found in sorted(seeds.items(), key=lambda kv: -len(kv[1])):
    found.sort()
    shown = ", ".join(f"{s} [{k}]" for s, k in found[:5])
    print(f"{len(found):6d}  {domain}.{invariant}  seeds {shown}")
' > "$summary"
ended="$(grep -l '^fault_hunt: exit' "$out"/process*.log || true)"
# Counted seed by seed, so that a hunt whose processes were stopped counts what they played.
played="$(cat "$out"/process*.log | grep -c '^SEED ' || true)"
echo
echo "fault_hunt: $played domain runs of seeds $first..$((first + seeds - 1)) in ${took}s"
if [ -s "$summary" ]; then
  echo "broken invariants (runs, invariant, first seeds with their fault kinds):"
  cat "$summary"
fi
if [ -n "$ended" ]; then
  for log in $ended; do
    if ! grep -q '^FAULT ' "$log"; then
      echo "fault_hunt: $(basename "$log") ended without a broken invariant: $(tail -n 1 "$log")"
    fi
    echo "fault_hunt: $(basename "$log") played $(grep -c '^SEED ' "$log" || true) seeds;" \
      "the last: $(grep '^SEED ' "$log" | tail -n 1 || true)"
  done
fi
if [ -s "$summary" ] || [ -n "$ended" ]; then
  exit 1
fi
if [ "$played" -eq 0 ]; then
  echo "fault_hunt: no seed was played (is the domain's name right?)" >&2
  exit 1
fi
echo "fault_hunt: every invariant held"
