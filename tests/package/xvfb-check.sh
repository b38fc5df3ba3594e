#!/usr/bin/env bash
# The installed program on a real X server, started as a pupil starts it: Xvfb with no window
# manager, no Qt setting in the environment (so the xcb platform), no command line. It must map
# exactly one window, at the screen's corner and of the screen's size, with no title and with
# the program's 32 × 32 icon, and keep running.
#   xvfb-check.sh PROGRAM
#   xvfb-check.sh PROGRAM DEMO_TOOL SCREENGRAB SCREENSHOT.png
# The second form then takes a test as a pupil would, with xdotool (Debian package xdotool):
# chooses the demo task in the file dialog, "Тестирование" > "Начать", types a name, and saves a
# screenshot of the first question with its picture, on a screen of the window's designed size.
set -euo pipefail
source "$(dirname "$0")/../support/xvfb.sh"
program="$1"
demo_tool="${2:-}" screengrab="${3:-}" screenshot="${4:-}"

fail() {
  echo "window check: $*" >&2
  [ -n "${work:-}" ] && [ -f "$work/program.log" ] && tail -20 "$work/program.log" >&2
  exit 1
}
[ -x "$program" ] || fail "no program at $program"
if [ -n "$screenshot" ]; then
  command -v xdotool >/dev/null || fail "the screenshot needs xdotool (Debian package xdotool)"
  width=804 height=560 # the designed client area of 804 × 542 below the menu bar
else
  width=1024 height=768
fi

work="$(mktemp -d)"
pid=""
cleanup() {
  set +e
  if [ -n "$pid" ]; then
    kill -KILL "$pid" 2>/dev/null
    { wait "$pid"; } 2>/dev/null
  fi
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT

xvfb_start "$work" "${width}x${height}" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY="$xvfb_display"

mkdir -m 700 "$work/runtime"
mkdir -p "$work/config"
env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY HOME="$work" XDG_RUNTIME_DIR="$work/runtime" \
  XDG_CONFIG_HOME="$work/config" "$program" >"$work/program.log" 2>&1 </dev/null &
pid=$!

# The mapped top-level windows, one a line: "ID WIDTHxHEIGHT+X+Y".
mapped_windows() {
  local id info
  for id in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    info="$(xwininfo -id "$id" 2>/dev/null)" || continue
    grep -q 'Map State: IsViewable' <<<"$info" || continue
    echo "$id $(sed -n 's/^ *Width: *//p' <<<"$info")x$(sed -n 's/^ *Height: *//p' <<<"$info")+$(
      sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")+$(
      sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")"
  done
}
# Waits until `count` windows are mapped.
wait_for_windows() {
  local count="$1" what="$2"
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for $what"
    [ "$(mapped_windows | wc -l)" -eq "$count" ] && return 0
    sleep 0.1
  done
  fail "no $what: mapped windows are $(mapped_windows | tr '\n' ' ')"
}

wait_for_windows 1 "main window"
sleep 1 # anything else the program would show at start has had its time to appear
windows="$(mapped_windows)"
[ "$(wc -l <<<"$windows")" -eq 1 ] || fail "the program maps more than one window: $windows"
read -r window geometry <<<"$windows"
[ "$geometry" = "${width}x${height}+0+0" ] ||
  fail "the window is $geometry on a screen of ${width}x${height}"
xprop -id "$window" WM_NAME _NET_WM_NAME >"$work/names"
grep -qE '^WM_NAME\(.*\) = ("")?$' "$work/names" &&
  grep -qE '^_NET_WM_NAME\(.*\) = ("")?$' "$work/names" ||
  fail "the window has a title: $(cat "$work/names")"
xprop -id "$window" _NET_WM_ICON >"$work/icon"
[ "$(grep -c 'Icon (' "$work/icon")" -eq 1 ] && grep -q 'Icon (32 x 32):' "$work/icon" ||
  fail "the window has not the one 32 × 32 icon: $(head -2 "$work/icon")"

if [ -n "$screenshot" ]; then
  "$demo_tool" "$work/net" >/dev/null
  # "...": the focus starts in the question box, and Tab moves it to the button.
  xdotool key Tab space
  wait_for_windows 2 "file dialog"
  sleep 0.5
  xdotool type --delay 20 "$work/net/teacher/tests/demo.txt"
  xdotool key Return
  # Without a window manager the name box's completion list can stay on the screen after the
  # dialog has closed, until the next click; a click on the window's empty part takes it away.
  sleep 0.5
  xdotool mousemove 700 500 click 1
  wait_for_windows 1 "main window after the file dialog"
  # "Тестирование" > "Начать", from the menu bar at the window's top left.
  xdotool mousemove 30 9 click 1
  sleep 0.5
  xdotool key Down Return
  wait_for_windows 2 "student dialog"
  sleep 0.5
  xdotool type --delay 20 "Ivanov"
  xdotool key Return
  wait_for_windows 1 "main window after the student dialog"
  xdotool mousemove "$width" "$height"
  sleep 1
  XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb "$screengrab" "$screenshot" || fail "no screenshot"
fi

kill -0 "$pid" 2>/dev/null || fail "the program ended by itself"
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 143 ] || fail "the program ended with status $status instead of by SIGTERM"
echo "window check: one window of ${width}x${height} at the screen's corner, no title, its icon"
