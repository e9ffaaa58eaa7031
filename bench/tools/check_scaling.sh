#!/usr/bin/env bash
# The speed goals of `vexa check` over many companies:
#   check_scaling.sh VEXA [WORK-FOLDER]
# - 200 companies on 2 workers run at no less than 1.7 times the speed of
#   1 worker (both measured in this run, runs taken in turns, best of five);
# - 2,000 companies take no more than 11 times 200 (on 2 workers, best of two).
# It prints the speed-up on 2,000 companies too, where the start of the
# program weighs less.
# It also prints what the machine itself gives two processes of the same
# work: two separate runs of one worker on half of the companies each, side
# by side against one after the other. That bounds what any pool can reach
# here. Prints the times and exits 1 when a goal is missed. The machine must
# have two free cores for the first goal to mean anything.
set -euo pipefail
vexa=$(realpath "$1")
work=${2:-$(mktemp -d)}
src=$(cd "$(dirname "$0")/../.." && pwd)
rel=$src/examples/relations/otchet.rel
mkdir -p "$work"
"$src/examples/make-companies" 200 "$work/c200" > /dev/null
"$src/examples/make-companies" 2000 "$work/c2000" > /dev/null
sed "s|^|$work/c200/|" "$work/c200/companies.txt" | head -n 100 > "$work/half1.txt"
sed "s|^|$work/c200/|" "$work/c200/companies.txt" | tail -n +101 > "$work/half2.txt"
# The companies just made go to the disk first, so that the runs measure
# themselves rather than the write-back of thousands of new files.
sync

# Times come from the shell's own clock: no process is started to read it,
# so they are the command's alone. since START: the seconds from START.
since() { local end=${EPOCHREALTIME/,/.}; awk -v a="$1" -v b="$end" 'BEGIN { printf "%.4f", b - a }'; }
# check JOBS LIST: one run (status 1, errors found, is what the demo
# companies give).
check() {
  local status=0
  "$vexa" check -q -t "$rel" -c kvartal -j "$1" -l "$2" > /dev/null || status=$?
  if [ "$status" -gt 1 ]; then echo "vexa check failed ($status) on $2" >&2; exit 3; fi
}
seconds() { local start=${EPOCHREALTIME/,/.}; check "$@"; since "$start"; }
least() { printf '%s\n' "$@" | sort -g | head -n 1; }
# holds EXPRESSION: awk's verdict on a comparison of the numbers.
holds() { awk "BEGIN { exit !($1) }"; }

# The first run writes every error file; the measured ones find them made.
check 2 "$work/c200/companies.txt"
ones=() twos=() serial=() sidebyside=()
for _ in 1 2 3 4 5; do
  ones+=("$(seconds 1 "$work/c200/companies.txt")")
  twos+=("$(seconds 2 "$work/c200/companies.txt")")
  start=${EPOCHREALTIME/,/.}; check 1 "$work/half1.txt"; check 1 "$work/half2.txt"; serial+=("$(since "$start")")
  start=${EPOCHREALTIME/,/.}; check 1 "$work/half1.txt" & check 1 "$work/half2.txt" & wait
  sidebyside+=("$(since "$start")")
done
one=$(least "${ones[@]}")
two=$(least "${twos[@]}")
check 2 "$work/c2000/companies.txt"
big=$(least "$(seconds 2 "$work/c2000/companies.txt")" "$(seconds 2 "$work/c2000/companies.txt")")
bigOne=$(least "$(seconds 1 "$work/c2000/companies.txt")" "$(seconds 1 "$work/c2000/companies.txt")")
speedup=$(awk -v a="$one" -v b="$two" 'BEGIN { printf "%.3f", a / b }')
linear=$(awk -v a="$big" -v b="$two" 'BEGIN { printf "%.3f", a / b }')
machine=$(awk -v a="$(least "${serial[@]}")" -v b="$(least "${sidebyside[@]}")" 'BEGIN { printf "%.3f", a / b }')
LC_ALL=C printf '200 companies: 1 worker %.3f s, 2 workers %.3f s, speed-up %.2f (goal >= 1.7)\n' "$one" "$two" "$speedup"
LC_ALL=C printf '2,000 companies on 2 workers: %.2f s, %.2f times 200 (goal <= 11)\n' "$big" "$linear"
LC_ALL=C printf '2,000 companies: 1 worker %.2f s, speed-up of 2 workers %.2f\n' "$bigOne" \
  "$(awk -v a="$bigOne" -v b="$big" 'BEGIN { print a / b }')"
LC_ALL=C printf 'this machine: two separate runs on 100 companies each, side by side, %.2f times as fast as one after the other\n' "$machine"
ok=0
holds "$speedup >= 1.7" || { echo "MISSED: speed-up below 1.7"; ok=1; }
holds "$linear <= 11" || { echo "MISSED: 2,000 companies take more than 11 times 200"; ok=1; }
exit $ok
