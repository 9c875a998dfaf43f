#!/usr/bin/env bash
# The source checks that run before every build of the tests: the format, the coroutine rules and
# the folders' include directions. Each prints the offending file and line; all three run, and
# any finding fails.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
status=0
"$here/format_check.sh" "$@" || status=1
python3 "$here/coroutine_rules.py" "$@" || status=1
python3 "$here/include_directions.py" "$@" || status=1
exit $status
