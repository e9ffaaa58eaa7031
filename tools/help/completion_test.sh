#!/usr/bin/env bash
# The bash completion of vexa against the program itself: the commands, the
# options of a command with its own help and of commands described only in
# the overall help, and "=" options that take their value without a blank.
#   completion_test.sh COMPLETION-FILE VEXA
# No errexit: completion functions are written for interactive shells.
source "$1"
vexa=$2
failed=0

# expect WORDS... -- CANDIDATES...: completing the last of WORDS offers
# exactly CANDIDATES (in any order).
expect() {
  local words=() want=()
  while [ "$1" != -- ]; do words+=("$1"); shift; done
  shift
  want=("$@")
  COMP_WORDS=("$vexa" "${words[@]}")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _vexa
  local got want_sorted
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
  want_sorted=$(printf '%s\n' "${want[@]}" | sort | tr '\n' ' ')
  if [ "$got" != "$want_sorted" ]; then
    echo "vexa ${words[*]}<TAB>: offered [$got], expected [$want_sorted]" >&2
    failed=1
  fi
}

expect "" -- calc check consolidate export print script transfer -h --help -V --version
expect co -- consolidate
expect check --j -- --jobs --json
expect check -t -- -t
expect calc --t -- --templates
expect transfer --from -- --from --from-period
expect print --m -- --margins --mirror
expect print --no -- --no-first-number
expect export - -- -o --sheet --colours
expect script --a -- --answer=
expect script --c -- --cancel-progress-after=
# Where no option is typed, nothing is offered and the shell completes files.
expect check -t "" -- ""
expect nosuchcommand --x -- ""
exit $failed
