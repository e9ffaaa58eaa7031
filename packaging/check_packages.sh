#!/usr/bin/env bash
# The checks of the Debian packages that scripts/package built (the test
# preset "package", docs/packaging.md). One check per call:
#
#   check_packages.sh fresh    PACKAGES VERSION PROGRAM...  the four packages are there, newer than the programs
#   check_packages.sh lintian  PACKAGES NAME DOC            no lintian error; every warning explained in DOC
#   check_packages.sh unpack   PACKAGES ROOT                dpkg-deb -x of every package into ROOT
#   check_packages.sh vexa     ROOT VERSION EXAMPLES WORK   vexa from ROOT: version, the demo's batch steps, its script
#   check_packages.sh browser  ROOT EXAMPLES WORK           repVexaBrowser from ROOT runs the installed start page
#   check_packages.sh menu     ROOT WORK                    started as the menu starts it, it opens that page
#   check_packages.sh server   ROOT WORK                    vexafs-server from ROOT answers a request
#   check_packages.sh apt      PACKAGES                     apt-get resolves every dependency of the packages
#
# EXAMPLES is the checkout's examples/ folder, whose expected/ files were
# checked by hand. Exits non-zero with a message when a check fails.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }
names=(vexa-workstation vexa-tools vexafs-server vexa-crypto)

# percent_encode TEXT [KEEP]: every byte but letters, digits, "-._~" and
# the characters of KEEP as %XX.
percent_encode() {
  local s="$1" keep="${2:-}" out="" c i
  local LC_ALL=C
  for ((i = 0; i < ${#s}; i++)); do
    c="${s:i:1}"
    if [[ "$c" == [A-Za-z0-9._~-] || ( -n "$keep" && "$keep" == *"$c"* ) ]]; then
      out+="$c"
    else
      out+="$(printf '%%%02X' "'$c")"
    fi
  done
  printf '%s' "$out"
}

check="$1"
shift
case "$check" in
  fresh)
    dir="$1" version="$2"
    shift 2
    arch="$(dpkg --print-architecture)"
    for name in "${names[@]}"; do
      deb="$dir/${name}_${version}_${arch}.deb"
      [ -f "$deb" ] || fail "no $deb: run scripts/package first"
      for program in "$@"; do
        [ "$deb" -nt "$program" ] || fail "$deb is older than $program: run scripts/package again"
      done
    done
    ;;

  lintian)
    dir="$1" name="$2" doc="$3"
    deb="$(ls "$dir/${name}"_*.deb)"
    # Lintian as root would be refused without this; CI runs as root.
    set +e
    report="$(lintian --allow-root --no-tag-display-limit --display-level '>=warning' "$deb" 2>&1)"
    set -e
    echo "$report"
    if grep -q '^E: ' <<<"$report"; then fail "lintian reports errors on $deb"; fi
    # Each warning is explained in the packaging notes, under its tag.
    while read -r tag; do
      grep -q -- "\`$tag\`" "$doc" || fail "lintian warns $tag on $name, and $doc does not explain it"
    done < <(sed -n 's/^W: [^:]*: \([a-z0-9-]*\).*/\1/p' <<<"$report" | sort -u)
    ;;

  unpack)
    dir="$1" root="$2"
    rm -rf "$root"
    mkdir -p "$root"
    for name in "${names[@]}"; do
      dpkg-deb -x "$(ls "$dir/${name}"_*.deb)" "$root"
    done
    ;;

  vexa)
    root="$1" version="$2" examples="$3" work="$4"
    vexa="$root/usr/bin/vexa" demo="$root/usr/share/vexa/examples"
    [ "$("$vexa" --version)" = "vexa $version" ] || fail "vexa --version: $("$vexa" --version)"
    rm -rf "$work"
    mkdir -p "$work"
    # The demo's steps for one company with the installed forms, data and
    # relations: the files and the errors are the hand-checked ones.
    "$vexa" transfer -q -T "$demo/forms" --from "$demo/data/beta/2025-12-31" --from-period 31.12.2025 \
      --period 31.03.2026 -o "$work/beta" "$demo/data/beta/2026-03-31" || fail "vexa transfer"
    "$vexa" calc -q -T "$demo/forms" "$work/beta" || fail "vexa calc"
    set +e
    "$vexa" check -t "$demo/relations/otchet.rel" -c kvartal "$work/beta" > "$work/check.txt"
    status=$?
    set -e
    [ $status -eq 1 ] || fail "vexa check ended with $status, not 1 (relations found errors)"
    cat > "$work/expected.txt" <<'EOF'
1.1  F1, стр. 40, гр. 2: Итог актива (стр. 40) не равен итогу пассива (стр. 80)
1.2  F1, стр. 10, гр. 2: Показатель актива или пассива не может быть отрицательным
1.2  F1, стр. 30, гр. 2: Показатель актива или пассива не может быть отрицательным
2.1  F2, стр. 3, гр. 1: ИНН контрагента должен состоять из 10 цифр
2.2  F2, стр. 2, гр. 1: Код региона в ИНН контрагента (первые две цифры) не может быть 00
EOF
    diff "$work/expected.txt" "$work/check.txt" || fail "vexa check printed other errors"
    for f in F1.vrk F2.vrk F3.vrk errors.xml; do
      cmp "$examples/expected/beta/$f" "$work/beta/$f" || fail "beta/$f differs from the expected one"
    done
    # Commands of the helper programs, which vexa finds in the installed
    # helpers' folder: the export, and the whole demo as a script.
    "$vexa" export "$demo/forms/F1.vrk" "$work/beta/F1.vrk" -o "$work/F1.xls" || fail "vexa export"
    [ -s "$work/F1.xls" ] || fail "vexa export wrote nothing"
    "$vexa" script "$demo/demo.js" "$work/script" "$demo" > "$work/script.txt" 2>&1 ||
      fail "vexa script demo.js: $(tail -5 "$work/script.txt")"
    diff -r "$examples/expected" "$work/script" || fail "the installed demo script wrote other files"
    ;;

  browser)
    root="$(realpath "$1")" examples="$2" work="$3"
    rm -rf "$work"
    mkdir -p "$work/out" "$work/runtime"
    chmod 700 "$work/runtime"
    page="$root/usr/share/vexa/examples/index.html"
    [ -f "$page" ] || fail "no start page at $page"
    address="file://$(percent_encode "$page" /)?out=$(percent_encode "$work/out")&run=all&close=1"
    # The program ends itself once the page has done every step.
    XDG_RUNTIME_DIR="$work/runtime" QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
      timeout 240 "$root/usr/bin/repVexaBrowser" "$address" > "$work/log.txt" 2>&1 ||
      fail "repVexaBrowser ended with $? on $address: $(tail -20 "$work/log.txt")"
    for f in alfa/F1.vrk alfa/F2.vrk alfa/F3.vrk alfa/errors.xml beta/F1.vrk beta/F2.vrk beta/F3.vrk \
             beta/errors.xml svod/F1.vrk svod/F2.vrk svod/F3.vrk; do
      cmp "$examples/expected/$f" "$work/out/$f" || fail "the start page wrote another $f"
    done
    ;;

  menu)
    root="$(realpath "$1")" work="$2"
    rm -rf "$work"
    mkdir -p "$work/runtime"
    chmod 700 "$work/runtime"
    # The menu entry hands over no link: the installed demo's start page
    # opens, its results going to the user's folder.
    data="${XDG_DATA_HOME:-$HOME/.local/share}"
    expected="file://$(percent_encode "$root/usr/share/vexa/examples/index.html" /)?out=$(percent_encode "${data%/}/vexa/demo-output")"
    port=$((20000 + RANDOM % 20000))
    XDG_RUNTIME_DIR="$work/runtime" QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
      QTWEBENGINE_REMOTE_DEBUGGING="127.0.0.1:$port" timeout 120 "$root/usr/bin/repVexaBrowser" --link \
      > "$work/log.txt" 2>&1 &
    program=$!
    trap 'kill $program 2>/dev/null || true' EXIT
    # The page the window shows, from the engine's debugging service.
    pages=""
    for _ in $(seq 60); do
      sleep 1
      kill -0 $program 2>/dev/null || fail "repVexaBrowser ended: $(tail -20 "$work/log.txt")"
      pages="$( (exec 3<>"/dev/tcp/127.0.0.1/$port" &&
                 printf 'GET /json/list HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3 &&
                 timeout 5 cat <&3) 2>/dev/null || true)"
      grep -q '"title": "Отчетность: пример"' <<<"$pages" && break
    done
    grep -qF "\"url\": \"$expected\"" <<<"$pages" || fail "the window shows no demo at $expected: $pages"
    ;;

  server)
    root="$1" work="$2"
    server="$root/usr/sbin/vexafs-server"
    rm -rf "$work"
    mkdir -p "$work/files"
    # As installed, the service's configuration serves nothing.
    out="$("$server" --config "$root/etc/vexafs/vexafs-server.conf" 2>&1)" || fail "the installed configuration: $out"
    grep -q "names no root: nothing to serve" <<<"$out" || fail "the installed configuration: $out"
    # Named a root, it serves it.
    printf 'served from the package\n' > "$work/files/f.txt"
    coproc SERVER { exec "$server" --root "$work/files" --port 0 --log "$work/log.txt"; }
    trap 'kill $SERVER_PID 2>/dev/null || true' EXIT
    read -r -t 20 line <&"${SERVER[0]}" || fail "the server did not start: $(cat "$work/log.txt")"
    [[ "$line" =~ ^vexafs-server:\ serving\ .*\ at\ http://127\.0\.0\.1:([0-9]+)/$ ]] || fail "the server said: $line"
    port="${BASH_REMATCH[1]}"
    exec 3<>"/dev/tcp/127.0.0.1/$port"
    printf 'POST / HTTP/1.0\r\nvexa-FS-command: get\r\nvexa-FS-path: f.txt\r\nContent-Length: 0\r\n\r\n' >&3
    answer="$(timeout 20 cat <&3)"
    exec 3<&-
    [[ "$answer" == "HTTP/1.0 200"* ]] || fail "the server answered: $answer"
    [[ "$answer" == *$'\r\n\r\nserved from the package' ]] || fail "the server sent: $answer"
    ;;

  apt)
    dir="$1"
    debs=()
    for name in "${names[@]}"; do debs+=("$(ls "$dir/${name}"_*.deb)"); done
    set +e
    out="$(apt-get install --simulate --no-install-recommends "${debs[@]}" 2>&1)"
    status=$?
    set -e
    echo "$out"
    [ $status -eq 0 ] || fail "apt-get cannot install the packages"
    for name in "${names[@]}"; do
      grep -q -e "^Inst $name " -e "^$name is already the newest version" <<<"$out" ||
        fail "apt-get would not install $name"
    done
    ;;

  *)
    fail "unknown check: $check"
    ;;
esac
echo "ok: $check"
