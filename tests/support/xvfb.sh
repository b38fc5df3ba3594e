# An X server of a script's own: Xvfb on a display number it finds free (-displayfd), 24 bits a
# pixel, no TCP. Source it, then:
#   xvfb_start WORK [WIDTHxHEIGHT]   starts it (1024x768 unless told), its output in WORK/xvfb.log;
#                                    sets xvfb_pid and xvfb_display (":N"); fails (1), the server
#                                    stopped, when it does not come up within 10 seconds
#   xvfb_stop                        stops it, when one runs
# The caller's EXIT trap should call xvfb_stop, so that the server goes however the script ends.
xvfb_pid="" xvfb_display=""

xvfb_start() {
  local work="$1" size="${2:-1024x768}"
  : >"$work/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$work/display" ]; then
    xvfb_stop
    return 1
  fi
  xvfb_display=":$(head -n1 "$work/display")"
}

xvfb_stop() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  fi
  xvfb_pid="" xvfb_display=""
  return 0
}
