#!/usr/bin/env bash
# The speed goals of `vexa check` over many companies:
#   check_scaling.sh VEXA [WORK-FOLDER]
# - 200 companies on 2 workers run at no less than 1.7 times the speed of
#   1 worker (both measured in this run, best of two);
# - 2,000 companies take no more than 11 times 200 (on 2 workers, best of two).
# Prints the times and exits 1 when a goal is missed. The machine must have
# two free cores for the first goal to mean anything.
set -euo pipefail
vexa=$(realpath "$1")
work=${2:-$(mktemp -d)}
src=$(cd "$(dirname "$0")/../.." && pwd)
rel=$src/examples/relations/otchet.rel
mkdir -p "$work"
"$src/examples/make-companies" 200 "$work/c200" > /dev/null
"$src/examples/make-companies" 2000 "$work/c2000" > /dev/null
# The companies just made go to the disk first, so that the runs measure
# themselves rather than the write-back of thousands of new files.
sync

# seconds JOBS LIST: the wall time of one run (status 1, errors found, is
# what the demo companies give).
seconds() {
  local start end status=0
  start=$(date +%s.%N)
  "$vexa" check -q -t "$rel" -c kvartal -j "$1" -l "$2" > /dev/null || status=$?
  end=$(date +%s.%N)
  if [ "$status" -gt 1 ]; then echo "vexa check failed ($status) on $2" >&2; exit 3; fi
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }'
}
best() { local a b; a=$(seconds "$@"); b=$(seconds "$@"); awk -v a="$a" -v b="$b" 'BEGIN { print (a < b ? a : b) }'; }
# holds EXPRESSION: awk's verdict on a comparison of the numbers.
holds() { awk "BEGIN { exit !($1) }"; }

one=$(best 1 "$work/c200/companies.txt")
two=$(best 2 "$work/c200/companies.txt")
big=$(best 2 "$work/c2000/companies.txt")
speedup=$(awk -v a="$one" -v b="$two" 'BEGIN { printf "%.3f", a / b }')
linear=$(awk -v a="$big" -v b="$two" 'BEGIN { printf "%.3f", a / b }')
LC_ALL=C printf '200 companies: 1 worker %.2f s, 2 workers %.2f s, speed-up %.2f (goal >= 1.7)\n' "$one" "$two" "$speedup"
LC_ALL=C printf '2,000 companies on 2 workers: %.2f s, %.2f times 200 (goal <= 11)\n' "$big" "$linear"
ok=0
holds "$speedup >= 1.7" || { echo "MISSED: speed-up below 1.7"; ok=1; }
holds "$linear <= 11" || { echo "MISSED: 2,000 companies take more than 11 times 200"; ok=1; }
exit $ok
