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
echo ok
