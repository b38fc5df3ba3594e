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

# The icons of PROGRAM in the hicolor theme: every size and the SVG.
icon_files() {
  local size
  for size in 128 256 32 48 64; do echo "./usr/share/icons/hicolor/${size}x$size/apps/$1.png"; done
  echo "./usr/share/icons/hicolor/scalable/apps/$1.svg"
}
# The manual pages NAME.SECTION..., in English and Russian.
manual_files() {
  local page
  for page in "$@"; do
    echo "./usr/share/man/man${page##*.}/$page.gz"
    echo "./usr/share/man/ru/man${page##*.}/$page.gz"
  done
}

# What the package holds: the program, its menu entry, its icons, its AppStream file, its manual
# pages, its changelog and copyright file; nothing else.
expected="$(sort <<EOF
./usr/bin/schooltest
./usr/bin/schooltest-session
./usr/share/applications/schooltest.desktop
./usr/share/doc/schooltest/README.Debian
./usr/share/doc/schooltest/changelog.gz
./usr/share/doc/schooltest/copyright
$(for example in auto.schooltest fstab hosts lightdm-schooltest.conf pam-common-auth \
    pam-common-session school.sources schooltest.autofs schooltest.cred xorg-schooltest.conf; do echo "./usr/share/doc/schooltest/examples/$example"; done)
$(icon_files schooltest)
$(manual_files schooltest.1 schooltest-session.1)
./usr/share/metainfo/schooltest.metainfo.xml
./usr/share/schooltest/openbox-session.xml
./usr/share/xsessions/schooltest.desktop
EOF
)"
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

# The icons: PNGs of their theme folder's size (the width and height of the header, big-endian),
# and an SVG that renders.
check_icons() {  # check_icons ROOT PROGRAM
  local size icon
  for size in 32 48 64 128 256; do
    icon="$1/usr/share/icons/hicolor/${size}x$size/apps/$2.png"
    [ "$(head -c 24 "$icon" | od -An -tx1 | tr -d ' \n')" = \
      "89504e470d0a1a0a0000000d49484452$(printf '%08x%08x' "$size" "$size")" ] ||
      fail "$icon is no PNG of $size × $size"
  done
  rsvg-convert -w 64 -h 64 -o "$work/$2-svg.png" "$1/usr/share/icons/hicolor/scalable/apps/$2.svg" ||
    fail "the SVG icon of $2 does not render (rsvg-convert: Debian package librsvg2-bin)"
}
check_icons "$root" schooltest

# Dependencies: the Qt 6 libraries the program links, found by dpkg-shlibdeps, and the font.
depends="$(dpkg-deb -f "$deb" Depends)"
for package in libqt6core6 libqt6gui6 libqt6widgets6 fonts-liberation; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $depends"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = "qt6-translations-l10n, cifs-utils, openbox" ] || fail "Recommends is wrong: $(dpkg-deb -f "$deb" Recommends)"
[ "$(dpkg-deb -f "$deb" Section)" = "education" ] || fail "Section is not education"

# The set-up examples are the admin guide's blocks as they stand.
grep -qxF '"сеть"  -fstype=cifs,multiuser,sec=ntlmssp,credentials=/etc/schooltest.cred,iocharset=utf8  ://teacher/сеть' \
  "$root/usr/share/doc/schooltest/examples/auto.schooltest" || fail "the autofs example is not the admin guide's map"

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

# The teacher's package: the editor, the check, results and convert commands, their menu entry,
# icon, AppStream and copyright files, the example timer that records the share into the journal.
teacher_root="$work/teacher-root"
dpkg-deb -x "$teacher_deb" "$teacher_root"
expected="$(sort <<EOF
./usr/bin/schooltest-accounts
./usr/bin/schooltest-check
./usr/bin/schooltest-convert
./usr/bin/schooltest-results
./usr/bin/schooltest-teacher
./usr/share/applications/schooltest-teacher.desktop
./usr/share/doc/schooltest-teacher/README.Debian
./usr/share/doc/schooltest-teacher/changelog.gz
./usr/share/doc/schooltest-teacher/copyright
./usr/share/doc/schooltest-teacher/examples/distributions
./usr/share/doc/schooltest-teacher/examples/folders.sh
./usr/share/doc/schooltest-teacher/examples/schooltest-record.service
./usr/share/doc/schooltest-teacher/examples/schooltest-record.timer
./usr/share/doc/schooltest-teacher/examples/smb.conf
$(icon_files schooltest-teacher)
$(manual_files schooltest-check.1 schooltest-results.1 schooltest-teacher.1 schooltest-convert.1 schooltest-accounts.8)
./usr/share/metainfo/schooltest-teacher.metainfo.xml
EOF
)"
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
check_icons "$teacher_root" schooltest-teacher
depends="$(dpkg-deb -f "$teacher_deb" Depends)"
for package in libqt6core6 libqt6gui6 libqt6widgets6 fonts-liberation; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "the teacher's Depends lacks $package: $depends"
done
[[ ", $depends," != *", schooltest"[\ ,]* ]] || fail "the teacher's package depends on the pupils'"
for program in schooltest-teacher schooltest-check schooltest-results schooltest-convert; do
  if readelf -d "$teacher_root/usr/bin/$program" | grep -qE 'R(UN)?PATH'; then
    fail "the installed $program still looks for libraries in the build folder"
  fi
done
env QT_QPA_PLATFORM=offscreen "$teacher_root/usr/bin/schooltest-check" --help >"$work/check-help.log" 2>&1 ||
  { cat "$work/check-help.log" >&2; fail "schooltest-check --help failed"; }
# --version of every teacher's command: its name and the package's version, with no display.
version="$(dpkg-deb -f "$teacher_deb" Version)"
[ "$version" = "$(dpkg-deb -f "$deb" Version)" ] || fail "the two packages have different versions"
for program in schooltest-teacher schooltest-check schooltest-results schooltest-convert schooltest-accounts; do
  said="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$teacher_root/usr/bin/$program" --version 2>&1)" ||
    fail "$program --version failed: $said"
  [ "$said" = "$program $version" ] || fail "$program --version says \"$said\" instead of \"$program $version\""
done

run_offscreen "$teacher_root/usr/bin/schooltest-teacher" "$work/teacher.log" \
  'Flushing QRegion\(.*\) of .*name="TeacherWindow"' "the teacher's program" "window"
echo "package check: $(basename "$teacher_deb") holds the editor, the check, their menu entry," \
  "icon and AppStream file; the unpacked editor painted its window"

# Debian's own check of both packages: no error, no warning, and the hardening flags used (an
# informational tag, asked for by name).
command -v lintian >/dev/null || fail "lintian is missing (Debian package lintian)"
# Its exit status is 2 both for faults and for a failed run: what it printed tells them apart.
lintian --info --tag-display-limit 0 "$deb" "$teacher_deb" >"$work/lintian.log" 2>&1 || true
if grep -vE '^[EWINPXOC]:( |$)|^running with root privileges' "$work/lintian.log" >"$work/lintian-other.log"; then
  cat "$work/lintian.log" >&2
  fail "lintian did not run to its end"
fi
if grep -E '^[EW]: |^I: [^ ]+ hardening-' "$work/lintian.log" >"$work/lintian-faults.log"; then
  cat "$work/lintian-faults.log" >&2
  fail "lintian finds faults in the packages"
fi
echo "package check: lintian finds no error or warning, and the programs are hardened"

# The software centres: both AppStream files valid, and both programs in the catalogue that
# appstreamcli composes from the installed files, with their icons.
both="$work/both"
dpkg-deb -x "$deb" "$both"
dpkg-deb -x "$teacher_deb" "$both"
appstreamcli validate --no-net --explain "$both"/usr/share/metainfo/*.metainfo.xml \
  >"$work/appstream-validate.log" 2>&1 ||
  { cat "$work/appstream-validate.log" >&2; fail "appstreamcli validate fails"; }
appstreamcli compose --no-net --result-root="$work/catalogue" --origin=schooltest "$both" \
  >"$work/appstream-compose.log" 2>&1 ||
  { cat "$work/appstream-compose.log" >&2; fail "appstreamcli compose fails (Debian package appstream-compose)"; }
catalogue="$(zcat "$work/catalogue/usr/share/swcatalog/xml/schooltest.xml.gz")"
for id in org.schooltest.schooltest org.schooltest.schooltest_teacher; do
  grep -qF "<id>$id</id>" <<<"$catalogue" || { cat "$work/appstream-compose.log" >&2; fail "the catalogue drops $id"; }
  for size in 64 128; do
    [ -f "$work/catalogue/usr/share/swcatalog/icons/schooltest/${size}x$size/$id.png" ] ||
      fail "the catalogue has no icon of $size × $size for $id"
  done
done
echo "package check: appstreamcli validates both AppStream files and puts both programs in its catalogue"
