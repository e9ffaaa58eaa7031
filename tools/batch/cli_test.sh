#!/usr/bin/env bash
# Runs the real vexa batch subcommands: cli_test.sh VEXA CASE SOURCE-DIR WORK-DIR.
# Each CASE is one CTest test; every file a command writes is compared byte
# for byte with the demo's hand-checked files in examples/expected.
set -euo pipefail
vexa=$1 case=$2 src=$3 work=$4
ex=$src/examples rel=$ex/relations/otchet.rel data=$src/testdata/cli
rm -rf "$work" && mkdir -p "$work"
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
# run STATUS COMMAND...: runs it, keeps stdout in out.txt and stderr in err.txt.
run() {
  local want=$1 got=0
  shift
  "$@" > out.txt 2> err.txt || got=$?
  [ "$got" = "$want" ] || { cat err.txt >&2; fail "$* gave $got, expected $want"; }
}
same() { cmp "$1" "$2" || fail "$1 differs from $2"; }
has() { grep -qF -- "$2" "$1" || { cat "$1" >&2; fail "$1 lacks: $2"; }; }

# The quarter's forms of both companies after transfer and calculation.
prepare() {
  for c in alfa beta; do
    run 0 "$vexa" transfer -T "$ex/forms" --from "$ex/data/$c/2025-12-31" --from-period 31.12.2025 \
      --period 31.03.2026 -o "$c" "$ex/data/$c/2026-03-31"
  done
  run 0 "$vexa" calc -T "$ex/forms" alfa beta
}

case $case in
demo)
  # Every subcommand on the demo, from the quarter's data to the error files
  # and the consolidated report.
  cp -r "$ex/data/alfa/2026-03-31" quarter-before
  prepare
  has out.txt "alfa: calculated F1, F2, F3"
  # With -o the quarter's own files are left as they were.
  for f in F1 F2 F3; do same "$ex/data/alfa/2026-03-31/$f.vrk" "quarter-before/$f.vrk"; done
  run 1 "$vexa" check -t "$rel" -c kvartal -o alfa/errors.xml alfa/F1.vrk alfa/F2.vrk alfa/F3.vrk
  same out.txt "$data/check-alfa.txt"
  run 1 "$vexa" check -t "$rel" -c kvartal beta
  same out.txt "$data/check-beta.txt"
  run 0 "$vexa" consolidate -T "$ex/forms" --period 31.03.2026 -o svod alfa beta
  run 0 "$vexa" calc -T "$ex/forms" -q svod
  [ ! -s out.txt ] || fail "--quiet printed $(cat out.txt)"
  for f in alfa/F1.vrk alfa/F2.vrk alfa/F3.vrk alfa/errors.xml beta/F1.vrk beta/F2.vrk beta/F3.vrk \
           beta/errors.xml svod/F1.vrk svod/F2.vrk svod/F3.vrk; do
    same "$f" "$ex/expected/$f"
  done
  # A second consolidation into the same folder replaces the sums.
  run 0 "$vexa" consolidate -T "$ex/forms" --period 31.03.2026 -o svod alfa beta
  run 0 "$vexa" calc -T "$ex/forms" svod
  same svod/F1.vrk "$ex/expected/svod/F1.vrk"
  ;;
json)
  cp -r "$ex/expected/alfa" "$ex/expected/beta" .
  rm alfa/errors.xml beta/errors.xml
  run 1 "$vexa" check -t "$rel" -c kvartal --json alfa beta
  python3 - out.txt "$work" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
assert doc["command"] == "check" and doc["exitCode"] == 1, doc
alfa, beta = doc["companies"]
assert alfa["company"].endswith("alfa") and alfa["status"] == "errors", alfa
assert [e["no"] for e in alfa["errors"]] == ["3.2"], alfa
e = alfa["errors"][0]
assert (e["form"], e["cloneset"], e["clone"], e["line"], e["col"]) == ("F3", "fil", 3, 1, 2), e
assert e["params"] == {"kod": "103", "name": "Южный филиал"}, e
assert [e["no"] for e in beta["errors"]] == ["1.1", "1.2", "1.2", "2.1", "2.2"], beta
assert beta["errors"][0]["diff"] == "-6" and beta["errors"][3]["diff"] == "-1", beta["errors"]
assert beta["errorFile"].endswith("beta/errors.xml"), beta
PY
  same alfa/errors.xml "$ex/expected/alfa/errors.xml"
  same beta/errors.xml "$ex/expected/beta/errors.xml"
  # A company that cannot be read is in the document with its reason.
  mkdir empty
  run 2 "$vexa" check -t "$rel" --json alfa empty
  python3 - out.txt <<'PY'
import json, sys
doc = json.load(open(sys.argv[1], encoding="utf-8"))
assert doc["exitCode"] == 2, doc
bad = doc["companies"][1]
assert bad["status"] == "bad input" and "holds no data files" in bad["message"], bad
PY
  ;;
exit-codes)
  # 0 clean, 1 errors found, 2 bad usage or input naming the file, 3 a
  # failure of the machine (an error file that cannot be written).
  run 0 "$vexa" check -t "$data/balance.rel" "$ex/expected/alfa/F1.vrk"
  [ ! -s out.txt ] || fail "a clean check printed $(cat out.txt)"
  run 1 "$vexa" check -t "$data/balance.rel" "$ex/expected/beta/F1.vrk"
  has out.txt "1.1  F1, стр. 40, гр. 2:"
  run 2 "$vexa" check -t "$rel" "$data/malformed/F1.vrk"
  has err.txt "$data/malformed/F1.vrk:4:"
  run 2 "$vexa" check -t "$data/broken.rel" "$ex/expected/alfa/F1.vrk"
  has err.txt "$data/broken.rel: Syntax error at line 6"
  run 2 "$vexa" check -t "$rel" no-such-file.vrk
  has err.txt "no-such-file.vrk: no such data file"
  run 2 "$vexa" calc -T "$ex/forms" "$data/misnamed"
  has err.txt "$data/misnamed/form1.vrk: holds form F1; name it F1.vrk"
  run 2 "$vexa" transfer -T "$ex/forms" --from "$ex/data/alfa/2025-12-31" --from-period 31.02.2025 \
    --period 31.03.2026 -o t "$ex/data/alfa/2026-03-31"
  has err.txt "--from-period: '31.02.2025' is not a period"
  touch plain
  run 3 "$vexa" check -t "$data/balance.rel" -o plain/errors.xml "$ex/expected/beta/F1.vrk"
  has err.txt "plain/"
  # Bad usage: each message says what is wrong and where to read more.
  run 2 "$vexa" check "$ex/expected/alfa/F1.vrk"
  has err.txt "--tests is required"
  run 2 "$vexa" check -t "$rel" --no-such-option "$ex/expected/alfa"
  has err.txt "Try 'vexa check --help'."
  run 2 "$vexa" check -t "$rel" "$ex/expected/alfa" "$ex/expected/alfa/F1.vrk"
  has err.txt "not both"
  run 2 "$vexa" check -t "$rel" -o e.xml "$ex/expected/alfa" "$ex/expected/beta"
  run 2 "$vexa" consolidate -T "$ex/forms" --period 31.03.2026 alfa
  has err.txt "--output is required"
  cp -r "$ex/expected/alfa" "$ex/expected/beta" .
  run 2 "$vexa" consolidate -T "$ex/forms" --period 31.03.2026 -o ./alfa alfa beta
  has err.txt "is the folder of a company being consolidated"
  same alfa/F1.vrk "$ex/expected/alfa/F1.vrk"
  # What is not a regular file is refused at once, never read without end:
  # a pipe or a device as the list, a relations file or a data file.
  mkfifo pipe
  for list in pipe /dev/zero /dev/urandom; do
    run 2 timeout 20 "$vexa" check -t "$rel" -l "$list"
    has err.txt "vexa check: $list: not a regular file"
  done
  run 2 timeout 20 "$vexa" check -t pipe alfa
  has err.txt "pipe: not a regular file"
  run 2 timeout 20 "$vexa" check -t "$rel" pipe
  has err.txt "pipe: not a regular file"
  # A line longer than a path is no list of folders.
  { echo alfa; head -c 5000 /dev/zero | tr '\0' a; } > long.txt
  run 2 timeout 20 "$vexa" check -t "$rel" -l long.txt
  has err.txt "long.txt:2: a line longer than 4096 bytes"
  # Loops of symbolic links are bad input, named, in one company or in many.
  cp -r "$ex/expected/alfa" loopy
  ln -s F9.vrk loopy/F9.vrk
  ln -s loop-b loop-a
  ln -s loop-a loop-b
  run 2 "$vexa" check -t "$rel" loopy
  has err.txt "vexa check: loopy/F9.vrk: a loop of symbolic links"
  printf 'loopy\nloop-a\n' > loops.txt
  run 2 "$vexa" check -t "$rel" -l loops.txt
  has err.txt "vexa check: loopy/F9.vrk: a loop of symbolic links"
  has err.txt "vexa check: loop-a: a loop of symbolic links"
  has err.txt "2 companies: 0 clean, 0 with errors, 2 failed"
  ! grep -q "filesystem error" err.txt || fail "a raw file-system message: $(cat err.txt)"
  run 2 "$vexa" check -t "$rel" loop-a
  has err.txt "vexa check: loop-a: a loop of symbolic links"
  for c in check calc transfer consolidate; do
    run 0 "$vexa" "$c" --help
    has out.txt "Example"
    has out.txt "Exit status: 0 done and clean, 1 the relations found errors, 2 bad usage"
  done
  ;;
many)
  # Twenty companies, the seventh broken: it is named, the others finish.
  "$src/examples/make-companies" 20 set > /dev/null
  printf '<?xml version="1.0"?>\n<form id="F2">\n<table id="deb">\n' > set/c0007/F2.vrk
  run 2 "$vexa" check -t "$rel" -c kvartal -j 3 -l set/companies.txt
  has err.txt "set/c0007/F2.vrk:"
  has err.txt "20 companies: 0 clean, 19 with errors, 1 failed"
  [ ! -e set/c0007/errors.xml ] || fail "the broken company got an error file"
  for ((i = 1; i <= 20; i++)); do
    [ "$i" = 7 ] && continue
    c=$(printf 'c%04d' "$i")
    if ((i % 2)); then want=alfa; else want=beta; fi
    same "set/$c/errors.xml" "$ex/expected/$want/errors.xml"
  done
  [ "$(grep -c '^set/c0002: ' out.txt)" = 5 ] || fail "c0002's five errors are not listed"
  # One worker takes all companies: the same results. Error files that hold
  # the same errors are left as they are (the same files); one that differs
  # is written again.
  mv out.txt out-3.txt
  kept=$(stat -c %i set/c0001/errors.xml)
  echo changed > set/c0003/errors.xml
  run 2 "$vexa" check -t "$rel" -c kvartal -j 1 -l set/companies.txt
  same out.txt out-3.txt
  has err.txt "set/c0007/F2.vrk:"
  [ "$(stat -c %i set/c0001/errors.xml)" = "$kept" ] || fail "an unchanged error file was written again"
  same set/c0003/errors.xml "$ex/expected/alfa/errors.xml"
  # No progress bar when standard error is not a terminal; one when it is
  # (script gives the command a terminal), none then with --quiet.
  ! grep -q '\[#' err.txt || fail "a progress bar went to a file"
  script -qec "'$vexa' check -t '$rel' -j 2 set/c0001 set/c0002 set/c0003 >/dev/null" tty.txt > /dev/null || true
  has tty.txt "vexa check: [##############################] 3/3"
  script -qec "'$vexa' check -q -t '$rel' -j 2 set/c0001 set/c0002 set/c0003 >/dev/null" tty.txt > /dev/null || true
  ! grep -q '\[#' tty.txt || fail "a progress bar despite --quiet"
  # calc on many folders: same results as one at a time.
  run 2 "$vexa" calc -T "$ex/forms" -j 2 set/c0001 set/c0002 set/c0007
  same set/c0002/F1.vrk "$ex/expected/beta/F1.vrk"
  has err.txt "set/c0007/F2.vrk:"
  ;;
parallel)
  # The GNU parallel example with ":" (this machine) gives the error files of
  # a single run.
  "$src/examples/make-companies" 6 single > /dev/null
  "$src/examples/make-companies" 6 spread > /dev/null
  run 1 "$vexa" check -q -t "$rel" -c kvartal -l single/companies.txt
  mkdir -p bin && ln -sf "$vexa" bin/vexa
  PATH=$work/bin:$PATH run 1 "$src/examples/check-with-parallel" : "$rel" spread/companies.txt
  for ((i = 1; i <= 6; i++)); do
    c=$(printf 'c%04d' "$i")
    same "spread/$c/errors.xml" "single/$c/errors.xml"
  done
  ;;
*)
  fail "unknown case $case"
  ;;
esac
echo "ok: $case"
