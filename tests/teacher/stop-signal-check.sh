#!/usr/bin/env bash
# The teacher's program stopped from outside, as at logout or by `kill`: for each of SIGTERM and
# SIGHUP it must remove its temporary folder (schooltest-teacher-*) and end killed
# by that signal.
#   stop-signal-check.sh SCHOOLTEST_TEACHER
set -euo pipefail
program="$(realpath "${1:?usage: stop-signal-check.sh SCHOOLTEST_TEACHER}")"
work="$(mktemp -d)"
pid=""
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT

failures=0
for signal in TERM HUP; do
  tmp="$work/tmp-$signal"
  mkdir -p "$tmp" "$work/config"
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen TMPDIR="$tmp" HOME="$work" \
    XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" \
    "$program" >"$work/$signal.log" 2>&1 </dev/null &
  pid=$!
  made=""
  for _ in $(seq 200); do
    made="$(find "$tmp" -maxdepth 1 -name 'schooltest-teacher-*' -print -quit)"
    [ -n "$made" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$made" ]; then
    cat "$work/$signal.log"
    echo "FAIL the program made no temporary folder in TMPDIR before SIG$signal"
    exit 1
  fi
  sleep 0.3  # the event loop running
  kill -"$signal" "$pid"
  status=0
  { wait "$pid"; } 2>/dev/null || status=$?  # no job report from bash
  pid=""
  expected=$((128 + $(kill -l "$signal")))
  left="$(ls -A "$tmp")"
  if [ "$status" -eq "$expected" ] && [ -z "$left" ]; then
    echo "PASS SIG$signal: the temporary folder is gone and the program ended by the signal"
  else
    echo "FAIL SIG$signal: exit status $status (expected $expected), left in TMPDIR: ${left:-nothing}"
    cat "$work/$signal.log"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]
