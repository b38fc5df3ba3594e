#!/usr/bin/env bash
# Runs COMMAND on an X server of its own of 1024 × 768, the smallest screen of a school (Xvfb
# picks a free display), with openbox as the window manager when it is there, and with a home,
# runtime, settings and data folder of its own; stops both servers also on failure. The
# README's pictures of the teacher's pages are taken so.
#   on-xvfb.sh COMMAND [ARGUMENT...]     WORK, the folders' parent, is passed in $XVFB_WORK
set -euo pipefail
source "$(dirname "$0")/../support/xvfb.sh"
work="$(mktemp -d)"
wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
xvfb_start "$work" 1024x768 || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
display="$xvfb_display"
if command -v openbox >/dev/null; then
  DISPLAY="$display" openbox >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  sleep 1
fi
mkdir -m 700 "$work/runtime"
env -u WAYLAND_DISPLAY DISPLAY="$display" QT_QPA_PLATFORM=xcb HOME="$work" XVFB_WORK="$work" \
  XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  TZ="${TZ:-Europe/Moscow}" "$@"
