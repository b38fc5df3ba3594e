#!/usr/bin/env bash
# The locked session "Тестирование" of the unpacked pupils' package on an Xvfb server of its
# own, started as a display manager starts it: the pupil's program must come up as the only
# client of the window manager, with the application id schooltest (WM_CLASS) and its empty
# title, full screen; when the program ends, the session must end with it, window manager and all.
#   session-check.sh UNPACKED_ROOT
set -euo pipefail
source "$(dirname "$0")/../support/xvfb.sh"
root="$(realpath "${1:?usage: session-check.sh UNPACKED_ROOT}")"
work="$(mktemp -d)"
session_pid=""
cleanup() {
  set +e
  [ -n "$session_pid" ] && kill -KILL -- "-$session_pid" 2>/dev/null
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
fail() {
  echo "FAIL: $*"
  for log in "$work"/*.log; do echo "--- $log"; tail -n 20 "$log"; done
  exit 1
}

xvfb_start "$work" 1024x768 || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY="$xvfb_display"

mkdir -m 700 "$work/runtime"
setsid env HOME="$work" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" \
  "$root/usr/bin/schooltest-session" >"$work/session.log" 2>&1 </dev/null &
session_pid=$!

# The window manager lists its clients on the root window.
clients=""
for _ in $(seq 100); do
  clients="$(xprop -root _NET_CLIENT_LIST 2>/dev/null | sed -n 's/.*# //p' | tr -d ',')"
  [ -n "$clients" ] && break
  kill -0 "$session_pid" 2>/dev/null || fail "the session ended by itself"
  sleep 0.1
done
[ -n "$clients" ] || fail "no window came up in the session"
sleep 1  # anything else the session would start
clients="$(xprop -root _NET_CLIENT_LIST | sed -n 's/.*# //p' | tr -d ',')"
set -- $clients
[ $# -eq 1 ] || fail "the session has $# clients instead of the pupil's window alone: $clients"
window=$1
class="$(xprop -id "$window" WM_CLASS)"
[ "$class" = 'WM_CLASS(STRING) = "schooltest", "schooltest"' ] || fail "the window's application id: $class"
echo "PASS the pupil's window is the session's only client, WM_CLASS schooltest"
name="$(xprop -id "$window" WM_NAME _NET_WM_NAME)"
if grep -q '= "..*"' <<<"$name"; then fail "the window has a title: $name"; fi
echo "PASS its title stays empty"
geometry="$(xwininfo -id "$window" | grep -E 'Width|Height' | tr -s ' ' | tr '\n' ' ')"
[[ "$geometry" == *"Width: 1024"*"Height: 768"* ]] || fail "the window does not fill the screen: $geometry"
echo "PASS it fills the screen"

# The program ends (as by "Выход"): the session ends with it.
pid="$(xprop -id "$window" _NET_WM_PID | sed -n 's/.* = //p')"
[ -n "$pid" ] || fail "the window names no process"
kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$session_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$session_pid" 2>/dev/null && fail "the session goes on after the program ended"
session_pid=""
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' || break; sleep 0.1; done
if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' &&
    xprop -id "$(xprop -root _NET_SUPPORTING_WM_CHECK | sed -n 's/.*# //p')" >/dev/null 2>&1; then
  fail "the window manager still runs after the session ended"
fi
echo "PASS the session ends with the program, window manager and all"
