#!/usr/bin/env bash
# Takes the README's picture of the results page (docs/teacher-results.png) on an X server of its
# own of 1024 × 768, the smallest screen of a school, with a window manager when openbox is there,
# and stops both also on failure.
#   tests/teacher/results-screenshot.sh BUILD_DIR [FILE.png]
set -euo pipefail
build="$1" out="${2:-docs/teacher-results.png}"
work="$(mktemp -d)"
xvfb_pid="" wm_pid=""
cleanup() {
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The server picks a free display number itself and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -1 "$work/display")"
if command -v openbox >/dev/null; then
  openbox >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  sleep 1
fi
mkdir -m 700 "$work/runtime"
XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work" QT_QPA_PLATFORM=xcb \
  "$build/tests/teacher/teacher_results_screenshot" "$work" "$out"
echo "saved $out"
