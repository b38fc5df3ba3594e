#!/usr/bin/env bash
# Runs a window test program on its own Xvfb screen with openbox as the window manager, and stops
# both however the test ends.
#   openbox-check.sh TEST_PROGRAM [ARGUMENTS...]
set -euo pipefail
source "$(dirname "$0")/../support/xvfb.sh"
work="$(mktemp -d)"
openbox_pid="" test_pid=""
stop_servers() {
  [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null && wait "$openbox_pid" 2>/dev/null
  xvfb_stop
  openbox_pid=""
}
cleanup() {
  set +e
  [ -n "$test_pid" ] && kill "$test_pid" 2>/dev/null && wait "$test_pid" 2>/dev/null
  stop_servers
  rm -rf "$work"
}
trap cleanup EXIT
# Stopped from outside (a test timeout): the servers are stopped all the same.
trap 'exit 143' TERM INT HUP

# Xvfb on a display number it finds free, then openbox on it; false when either does not come up.
start_servers() {
  xvfb_start "$work" 1024x768 || return 1
  export DISPLAY="$xvfb_display"
  HOME="$work" openbox --sm-disable >"$work/openbox.log" 2>&1 &
  openbox_pid=$!
  # openbox has taken over once it names itself on the root window.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$openbox_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

started=false
for _ in 1 2 3; do
  if start_servers; then
    started=true
    break
  fi
  echo "Xvfb with openbox did not start on ${DISPLAY:-no display}: $(cat "$work/xvfb.log" \
    "$work/openbox.log" 2>/dev/null)" >&2
  stop_servers
done
$started || exit 1

# In the background, so that a signal to this script is handled while the test runs. Under
# LeakSanitizer, what libdbus keeps for the process is not counted (lsan.supp).
LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$(dirname "$0")/lsan.supp" \
  env -u WAYLAND_DISPLAY "$@" &
test_pid=$!
status=0
wait "$test_pid" || status=$?
test_pid=""
exit "$status"
