#!/usr/bin/env bash
# The main window's frame on a real X server with a window manager, as users
# see it: window_placement_test.sh PROGRAM PAGE WORK-DIR.
#  1. A first start (no placement saved) shows the whole frame, title bar
#     included, on the screen.
#  2. Closing saves the placement; the next start puts the frame back at the
#     same place (no drift by a title bar's height).
#  3. A saved placement whose title bar lies above the screen (as an older
#     version saved it) opens with the frame on the screen.
# It starts its own X server on a free display, its own openbox, and ends
# both; every wait has a deadline.
set -euo pipefail
program=$1 page=$2 work=$3
rm -rf "$work" && mkdir -p "$work"/{config,runtime,cache}
cp "$page" "$work/page.html"
export VEXA_USER_CONFIG_DIR=$work/config XDG_RUNTIME_DIR=$work/runtime XDG_CACHE_HOME=$work/cache
export QT_QPA_PLATFORM=xcb QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
[ "$(id -u)" -ne 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
settings=$work/config/settings.ini
width=1280 height=800

fail() { echo "FAIL: $*" >&2; exit 1; }
# until SECONDS COMMAND...: runs COMMAND until it succeeds, at most SECONDS.
until_ok() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.1
  done
}

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

# The X server picks a free display itself and writes its number when ready.
Xvfb -displayfd 3 -screen 0 ${width}x${height}x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
until_ok 20 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(head -n1 "$work/display")
HOME=$work openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
until_ok 20 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"' || fail "openbox did not start"

app=""
start() {
  "$program" "file://$work/page.html" >>"$work/program.log" 2>&1 &
  app=$!
  pids+=($app)
}
# The program's shown window with its frame in place.
window=""
find_window() {
  window=$(xdotool search --onlyvisible --pid "$app" 2>/dev/null | head -n1)
  [ -n "$window" ] && xprop -id "$window" _NET_FRAME_EXTENTS | grep -q =
}
# frame: "LEFT TOP WIDTH HEIGHT" of the frame around the window.
frame() {
  local info extents x y w h l r t b
  info=$(xwininfo -id "$window")
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/.*Width: *//p' <<<"$info")
  h=$(sed -n 's/.*Height: *//p' <<<"$info")
  extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= *//; s/,//g')
  read -r l r t b <<<"$extents"
  echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}
# settled: the frame stays where it is for a moment (the window manager has
# placed it).
last=""
settled() {
  local now
  now=$(frame)
  [ "$now" = "$last" ] && return 0
  last=$now
  sleep 0.3
  return 1
}
# shown_frame: waits for the window and its frame, into $placed.
placed=""
shown_frame() {
  until_ok 90 find_window || fail "no window appeared: $(tail -n 20 "$work/program.log")"
  last=""
  until_ok 20 settled || fail "the window kept moving"
  placed=$last
}
close() {
  timeout 20 xdotool windowactivate --sync "$window" key alt+F4 || fail "could not close the window"
  until_ok 60 sh -c "! kill -0 $app 2>/dev/null" || fail "the program did not end"
  wait "$app" || fail "the program ended with $?"
}
on_screen() {
  local l t w h
  read -r l t w h <<<"$1"
  [ "$t" -ge 0 ] && [ "$l" -ge 0 ] && [ $((t + h)) -le $height ] && [ $((l + w)) -le $width ] ||
    fail "$2: the frame ($1) is not on the ${width}x${height} screen"
}
saved() { sed -n "s/^$1=//p" "$settings" | tr -d '\r'; }

# 1. First start.
start
shown_frame
first=$placed
on_screen "$first" "first start"
close
read -r l t _ <<<"$first"
[ "$(saved Left)" = "$l" ] && [ "$(saved Top)" = "$t" ] ||
  fail "saved Left=$(saved Left) Top=$(saved Top), the frame stood at $l,$t"

# 2. The saved placement brings it back.
start
shown_frame
again=$placed
[ "$again" = "$first" ] || fail "restored at $again, closed at $first"
close

# 3. A title bar saved above the screen.
sed -i 's/^Left=.*/Left=-300/; s/^Top=.*/Top=-40/' "$settings"
start
shown_frame
moved=$placed
on_screen "$moved" "placement above the screen"
close
echo "first start at $first; restored at $again; moved onto the screen at $moved"
