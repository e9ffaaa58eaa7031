#!/usr/bin/env bash
# The manifest step: writes the user's manifests naming exactly the given
# extensions and the host's absolute path; refuses wildcards and ids of the
# wrong form without writing anything.
set -euo pipefail
script="$1"
proxy="$(dirname "$script")/vexaCrypt_proxy"
fail() { echo "FAIL: $*" >&2; exit 1; }

out="$("$script" --browser chromium --extension abcdefghijklmnopabcdefghijklmnop \
        --extension ponmlkjihgfedcbaponmlkjihgfedcba)"
[ "$out" = "$XDG_CONFIG_HOME/chromium/NativeMessagingHosts/tarmilon.vexacrypt_proxy.json" ] || fail "where: $out"
grep -q "\"path\": \"$proxy\"" "$out" || fail "path missing"
grep -q '"allowed_origins": \["chrome-extension://abcdefghijklmnopabcdefghijklmnop/", "chrome-extension://ponmlkjihgfedcbaponmlkjihgfedcba/"\]' "$out" ||
  fail "origins: $(cat "$out")"

out="$("$script" --browser firefox --extension vexacrypt@tarmilon.example)"
[ "$out" = "$HOME/.mozilla/native-messaging-hosts/tarmilon.vexacrypt_proxy.json" ] || fail "where: $out"
grep -q '"allowed_extensions": \["vexacrypt@tarmilon.example"\]' "$out" || fail "extensions: $(cat "$out")"

for bad in '*' 'chrome-extension://*/' 'abc' ''; do
  if "$script" --browser chrome --extension "$bad" 2>/dev/null; then fail "accepted '$bad'"; fi
  if "$script" --browser firefox --extension "$bad" 2>/dev/null; then fail "accepted '$bad' for firefox"; fi
done
[ ! -e "$XDG_CONFIG_HOME/google-chrome" ] || fail "a refused call wrote a manifest"
if "$script" --browser chromium --extension abcdefghijklmnopabcdefghijklmnop --host relative/path 2>/dev/null; then
  fail "accepted a relative host path"
fi
# The packages' step: the ids come from a configuration file, each browser
# named there gets its manifest under the given folder, the others lose it,
# and one bad id changes nothing.
conf="$HOME/native-messaging.conf"
root="$HOME/etc-vexa"
printf '# ids\nchromium = abcdefghijklmnopabcdefghijklmnop ponmlkjihgfedcbaponmlkjihgfedcba\n firefox=vexacrypt@tarmilon.example # ours\nchrome =\n' > "$conf"
"$script" --configured "$conf" --dir "$root" >/dev/null
grep -q '"allowed_origins": \["chrome-extension://abcdefghijklmnopabcdefghijklmnop/", "chrome-extension://ponmlkjihgfedcbaponmlkjihgfedcba/"\]' \
  "$root/chromium/tarmilon.vexacrypt_proxy.json" || fail "configured chromium"
grep -q '"allowed_extensions": \["vexacrypt@tarmilon.example"\]' "$root/firefox/tarmilon.vexacrypt_proxy.json" ||
  fail "configured firefox"
[ ! -e "$root/chrome/tarmilon.vexacrypt_proxy.json" ] || fail "a browser without ids got a manifest"
printf 'firefox = {0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}\n' > "$conf"
"$script" --configured "$conf" --dir "$root" >/dev/null
[ ! -e "$root/chromium/tarmilon.vexacrypt_proxy.json" ] || fail "a browser left out kept its manifest"
grep -q '{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}' "$root/firefox/tarmilon.vexacrypt_proxy.json" || fail "new firefox id"
for bad in 'chromium = *' 'chromium = abc' 'firefox = *@*' 'opera = x' 'chromium abc'; do
  printf 'firefox = other@tarmilon.example\n%s\n' "$bad" > "$conf"
  if "$script" --configured "$conf" --dir "$root" 2>/dev/null; then fail "accepted '$bad'"; fi
  grep -q '{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}' "$root/firefox/tarmilon.vexacrypt_proxy.json" ||
    fail "'$bad' changed a manifest"
done
echo ok
