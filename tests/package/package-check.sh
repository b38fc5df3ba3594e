#!/usr/bin/env bash
# The .debs as a school installs them. Builds the packages of the build folder with cpack (the
# pupils' schooltest and the teacher's schooltest-teacher), unpacks each into a temporary root as
# dpkg would install it (dpkg -x), checks what it holds and what it depends on, then starts the
# unpacked programs as they are, offscreen: the pupil's must paint its window over the whole
# screen, the teacher's its window, and both still be running when they are ended.
#   package-check.sh BUILD_DIR WORK_DIR NETWORK_ROOT RESULTS_HOST
# The unpacked root stays in WORK_DIR/root for the window check (xvfb-check.sh).
set -euo pipefail
build="$1" work="$2" network_root="$3" results_host="$4"

fail() {
  echo "package check: $*" >&2
  exit 1
}

# Runs an unpacked program as it is, offscreen, with its log in LOG. The offscreen platform has
# no window system to ask, so Qt's own painting log tells when a window has been painted and
# flushed to the screen: a line matching PAINTED. The program must still be running half a second
# later and end by SIGTERM. WHAT names it in the failures, UNPAINTED is what it failed to paint.
#   run_offscreen PROGRAM LOG PAINTED WHAT UNPAINTED
run_offscreen() {
  local program="$1" log="$2" painted_line="$3" what="$4" unpainted="$5"
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$work" XDG_RUNTIME_DIR="$work/runtime" \
    XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM="offscreen:configfile=$work/screen.json" \
    QT_LOGGING_RULES="qt.widgets.painting=true" \
    "$program" >"$log" 2>&1 </dev/null &
  local pid=$! painted="" status=0
  for _ in $(seq 300); do
    if grep -qE "$painted_line" "$log"; then
      painted=yes
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$painted" ]; then
    kill -KILL "$pid" 2>/dev/null || true
    tail -20 "$log" >&2
    fail "$what painted no $unpainted"
  fi
  sleep 0.5
  kill -0 "$pid" 2>/dev/null || { tail -20 "$log" >&2; fail "$what ended by itself"; }
  kill -TERM "$pid"
  wait "$pid" || status=$?
  [ "$status" -eq 143 ] || fail "$what ended with status $status instead of by SIGTERM"
}

for tool in cpack dpkg-deb dpkg-shlibdeps readelf; do
  command -v "$tool" >/dev/null || fail "$tool is missing (dpkg-shlibdeps: Debian package dpkg-dev)"
done

rm -rf "$work"
mkdir -p "$work"
cpack --config "$build/CPackConfig.cmake" -B "$work/cpack" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="" teacher_deb=""
for made in "$work"/cpack/*.deb; do
  [ -f "$made" ] || continue
  case "$(dpkg-deb -f "$made" Package)" in
    schooltest) [ -z "$deb" ] && deb="$made" || fail "cpack made two schooltest packages" ;;
    schooltest-teacher) [ -z "$teacher_deb" ] && teacher_deb="$made" || fail "cpack made two teacher packages" ;;
    *) fail "cpack made an unexpected package: $made" ;;
  esac
done
[ -n "$deb" ] || fail "cpack made no schooltest package"
[ -n "$teacher_deb" ] || fail "cpack made no schooltest-teacher package"
root="$work/root"
dpkg-deb -x "$deb" "$root"

# What the package holds: the program, its menu entry, its icon, its AppStream file and its
# copyright file; nothing else.
expected="./usr/bin/schooltest
./usr/share/applications/schooltest.desktop
./usr/share/doc/schooltest/copyright
./usr/share/icons/hicolor/32x32/apps/schooltest.png
./usr/share/metainfo/schooltest.metainfo.xml"
held="$(cd "$root" && find . -type f | sort)"
[ "$held" = "$expected" ] || fail "the package holds:
$held
instead of:
$expected"
[ -x "$root/usr/bin/schooltest" ] || fail "the program is not executable"

desktop="$root/usr/share/applications/schooltest.desktop"
for line in 'Type=Application' 'Exec=schooltest' 'Icon=schooltest' 'Categories=Education;' \
  'Name[ru]=Школьный тест' 'Terminal=false'; do
  grep -qxF "$line" "$desktop" || fail "the menu entry lacks the line $line"
done
grep -qF '<launchable type="desktop-id">schooltest.desktop</launchable>' \
  "$root/usr/share/metainfo/schooltest.metainfo.xml" || fail "the AppStream file names no menu entry"
grep -qF '<project_license>GPL-3.0-or-later</project_license>' \
  "$root/usr/share/metainfo/schooltest.metainfo.xml" || fail "the AppStream file names no licence"
grep -qxF 'License: GPL-3.0-or-later' "$root/usr/share/doc/schooltest/copyright" ||
  fail "the copyright file names no licence"

# The icon: a PNG of 32 × 32 pixels (the width and height of its header, big-endian).
icon="$root/usr/share/icons/hicolor/32x32/apps/schooltest.png"
[ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "the icon is no PNG"
[ "$(head -c 24 "$icon" | tail -c 8 | od -An -tx1 | tr -d ' \n')" = "0000002000000020" ] ||
  fail "the icon is not 32 × 32"

# Dependencies: the Qt 6 libraries the program links, found by dpkg-shlibdeps, and the font.
depends="$(dpkg-deb -f "$deb" Depends)"
for package in libqt6core6 libqt6gui6 libqt6widgets6 fonts-liberation; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $depends"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = "qt6-translations-l10n" ] || fail "Recommends is wrong"
[ "$(dpkg-deb -f "$deb" Section)" = "education" ] || fail "Section is not education"

# The build settings the program was compiled with, named in the description.
results="$network_root/$results_host/сеть"
dpkg-deb -f "$deb" Description | grep -qF "$results" || fail "the description does not name $results"
if readelf -d "$root/usr/bin/schooltest" | grep -qE 'R(UN)?PATH'; then
  fail "the installed program still looks for libraries in the build folder"
fi

# The unpacked program, started as it is: its main window painted over the whole screen.
mkdir -m 700 "$work/runtime"
mkdir -p "$work/config"
cat >"$work/screen.json" <<'EOF'
{"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1024, "height": 768, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]}
EOF
run_offscreen "$root/usr/bin/schooltest" "$work/program.log" \
  'Flushing QRegion\(0,0 1024x768\) of .*name="Form1"' "the program" "window filling the screen"
echo "package check: $(basename "$deb") holds the program, its menu entry, icon, AppStream and copyright files;" \
  "the unpacked program painted its window over the whole screen"

# The teacher's package: the editor, the check and results commands, their menu entry, icon,
# AppStream and copyright files, the example timer that records the share into the journal.
teacher_root="$work/teacher-root"
dpkg-deb -x "$teacher_deb" "$teacher_root"
expected="./usr/bin/schooltest-check
./usr/bin/schooltest-results
./usr/bin/schooltest-teacher
./usr/share/applications/schooltest-teacher.desktop
./usr/share/doc/schooltest-teacher/copyright
./usr/share/doc/schooltest-teacher/examples/schooltest-record.service
./usr/share/doc/schooltest-teacher/examples/schooltest-record.timer
./usr/share/icons/hicolor/32x32/apps/schooltest-teacher.png
./usr/share/metainfo/schooltest-teacher.metainfo.xml"
held="$(cd "$teacher_root" && find . -type f | sort)"
[ "$held" = "$expected" ] || fail "the teacher's package holds:
$held
instead of:
$expected"
desktop="$teacher_root/usr/share/applications/schooltest-teacher.desktop"
for line in 'Type=Application' 'Exec=schooltest-teacher %f' 'Icon=schooltest-teacher' \
  'Categories=Education;' 'Name[ru]=Школьный тест: учитель' 'Terminal=false'; do
  grep -qxF "$line" "$desktop" || fail "the teacher's menu entry lacks the line $line"
done
icon="$teacher_root/usr/share/icons/hicolor/32x32/apps/schooltest-teacher.png"
[ "$(head -c 24 "$icon" | tail -c 16 | od -An -tx1 | tr -d ' \n')" = "0000000d494844520000002000000020" ] ||
  fail "the teacher's icon is no PNG of 32 × 32"
depends="$(dpkg-deb -f "$teacher_deb" Depends)"
for package in libqt6core6 libqt6gui6 libqt6widgets6 fonts-liberation; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "the teacher's Depends lacks $package: $depends"
done
[[ ", $depends," != *", schooltest"[\ ,]* ]] || fail "the teacher's package depends on the pupils'"
for program in schooltest-teacher schooltest-check schooltest-results; do
  if readelf -d "$teacher_root/usr/bin/$program" | grep -qE 'R(UN)?PATH'; then
    fail "the installed $program still looks for libraries in the build folder"
  fi
done
env QT_QPA_PLATFORM=offscreen "$teacher_root/usr/bin/schooltest-check" --help >"$work/check-help.log" 2>&1 ||
  { cat "$work/check-help.log" >&2; fail "schooltest-check --help failed"; }

run_offscreen "$teacher_root/usr/bin/schooltest-teacher" "$work/teacher.log" \
  'Flushing QRegion\(.*\) of .*name="TeacherWindow"' "the teacher's program" "window"
echo "package check: $(basename "$teacher_deb") holds the editor, the check, their menu entry," \
  "icon and AppStream file; the unpacked editor painted its window"
