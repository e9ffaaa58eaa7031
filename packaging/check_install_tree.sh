#!/usr/bin/env bash
# The installed tree of the build, package by package, without making the
# packages (the fast part of the packaging checks, docs/packaging.md):
#
#   check_install_tree.sh BUILD PACKAGING VERSION WORK
#
# Installs each component of BUILD into WORK/<component>, then checks that
#   - each holds exactly the files of PACKAGING/files/<component>.txt;
#   - the desktop entries, the AppStream metainfo, the service unit, the
#     file types and the manual pages pass their validators;
#   - the maintainer scripts are sound shell and the changelog names VERSION.
# Exits non-zero with a message when a check fails.
set -euo pipefail
build="$1" packaging="$2" version="$3" work="$4"
components=(workstation tools server crypto)
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
# passes CMD...: the command succeeds.
passes() {
  local out
  out="$("$@" 2>&1)" || fail "$*: $out"
}
# silent CMD...: the command succeeds and finds nothing to say.
silent() {
  local out
  if ! out="$("$@" 2>&1)" || [ -n "$out" ]; then fail "$*: ${out:-exit status}"; fi
}

prefix="$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")"
[ "$prefix" = /usr ] || { echo "FAIL: the build installs into $prefix; the packages need /usr (cmake --preset release)" >&2; exit 1; }

rm -rf "$work"
for c in "${components[@]}"; do
  DESTDIR="$work/$c" cmake --install "$build" --component "$c" > /dev/null
  (cd "$work/$c" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\.||' | LC_ALL=C sort) > "$work/$c.files"
  if ! diff -u "$packaging/files/$c.txt" "$work/$c.files" > "$work/$c.diff"; then
    fail "the $c package's files differ from packaging/files/$c.txt:"
    cat "$work/$c.diff" >&2
  fi
done

ws="$work/workstation"
for entry in "$ws"/usr/share/applications/*.desktop; do
  # Hints are suggestions; warnings and errors are not.
  out="$(desktop-file-validate "$entry" 2>&1)" || true
  if grep -E 'error:|warning:' <<<"$out" >&2; then fail "desktop-file-validate $entry"; fi
done
passes appstreamcli validate --no-net "$ws"/usr/share/metainfo/*.metainfo.xml

# The file types: the database tool takes the definitions, and a template
# and a data file are told apart by their root element.
mkdir -p "$work/mime/packages"
cp "$ws"/usr/share/mime/packages/*.xml "$work/mime/packages/"
silent env XDG_DATA_DIRS="$work" update-mime-database "$work/mime"
grep -qx '50:application/x-vexa-form:\*\.vrk' "$work/mime/globs2" || fail "no *.vrk glob for form templates"
grep -qx '50:application/x-vexa-form-data:\*\.vrk' "$work/mime/globs2" || fail "no *.vrk glob for form data"
grep -q '^ fastgrid application/x-vexa-form$' "$work/mime/XMLnamespaces" || fail "templates not told by <fastgrid>"
grep -q '^ form application/x-vexa-form-data$' "$work/mime/XMLnamespaces" || fail "data not told by <form>"
# As a file manager sees the demo's files (GLib reads the same database).
for f in "$ws/usr/share/vexa/examples/forms/F1.vrk|application/x-vexa-form" \
         "$ws/usr/share/vexa/examples/data/alfa/2026-03-31/F1.vrk|application/x-vexa-form-data"; do
  type="$(XDG_DATA_DIRS="$work:/usr/share" XDG_DATA_HOME="$work/no-data-home" \
          gio info -a standard::content-type "${f%|*}" | sed -n 's/^ *standard::content-type: //p')"
  [ "$type" = "${f#*|}" ] || fail "${f%|*} is taken for $type, not ${f#*|}"
done
# The viewer's entry opens templates.
grep -q '^MimeType=application/x-vexa-form;$' "$ws"/usr/share/applications/org.tarmilon.VexaGrid.desktop ||
  fail "the form viewer does not open form templates"

# The unit against the systemd of this machine, in a root that holds the
# server as packaged (a unit naming a program that is not there fails).
unit_root="$work/unit-root"
mkdir -p "$unit_root/usr/lib/systemd"
cp -r /lib/systemd/system "$unit_root/usr/lib/systemd/"
cp -r "$work/server/." "$unit_root/"
silent systemd-analyze verify --man=no --root="$unit_root" "$unit_root/usr/lib/systemd/system/vexafs-server.service"
grep -q '^DynamicUser=yes$' "$work/server/usr/lib/systemd/system/vexafs-server.service" || fail "the service runs as root"
if grep -q '^root *=' "$work/server/etc/vexafs/vexafs-server.conf"; then fail "the default configuration serves a root"; fi

for c in "${components[@]}"; do
  for page in "$work/$c"/usr/share/man/man*/*; do
    [ -e "$page" ] || continue
    # As lintian reads them: groff's warnings on standard error.
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)" ||
      fail "man cannot format $page: $warnings"
    [ -z "$warnings" ] || fail "groff warns on $page: $warnings"
  done
done
out="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$work/tools/usr/share/man/man1/vexa-check.1.gz" 2>&1)"
grep -q -- '--tests TESTS' <<<"$out" || fail "vexa-check(1) lacks the options of 'vexa check --help'"

for script in "$build"/packaging/control/*/{postinst,prerm,postrm}; do
  [ -e "$script" ] || continue
  sh -n "$script" || fail "$script is not sound shell"
done
head -1 "$packaging/changelog" | grep -q "^vexa ($version) " || fail "packaging/changelog does not start with version $version"

[ $failed -eq 0 ] && echo ok
exit $failed
