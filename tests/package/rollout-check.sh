#!/usr/bin/env bash
# The admin guide's rollout as a school runs it: builds both packages with the block of "Building the
# package", makes the signed package repository of "A package repository for the room" with its
# blocks, makes a clean Debian 12 root with debootstrap from this machine's Debian mirror, adds
# the repository there with the admin guide's source, installs both packages from it with apt, starts
# both programs (offscreen: each must paint its window and still run) and asks each teacher's
# command for its version, then purges both packages (with what apt brought for them and no longer
# needs) and checks that nothing of them is left: no file or folder they installed (but folders
# that were there before or that another package holds), no file named after them anywhere.
#   rollout-check.sh docs/admin.md WORK_DIR      (BUILD_JOBS: the build's jobs, all cores unless told)
# Needs root (debootstrap, chroot); exits 77 (skipped) without it or without debootstrap,
# reprepro and gpg. Takes a few minutes and downloads the packages of a small Debian system:
# run by .ci/robust.sh, not by the tests.
set -euo pipefail
readme="$(realpath "${1:?usage: rollout-check.sh docs/admin.md WORK_DIR}")"
work="${2:?usage: rollout-check.sh docs/admin.md WORK_DIR}"
source "$(dirname "$0")/../support/readme-blocks.sh"
# The blocks run from the top of the source tree, as the guide says.
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the rollout check makes a Debian root with debootstrap and must run as root"
  exit 77
fi
for tool in debootstrap reprepro gpg unshare; do
  command -v "$tool" >/dev/null ||
    { echo "SKIP: $tool is missing (Debian packages debootstrap, reprepro, gnupg, util-linux)"; exit 77; }
done
fail() {
  echo "FAIL: $*"
  exit 1
}
step() { echo "== $* ($SECONDS s)"; }

rm -rf "$work"
mkdir -p "$work"
work="$(realpath "$work")"

# A block of the admin guide as a root's shell runs it: sudo dropped, the admin guide's folders put under WORK_DIR.
run_block() {  # run_block WHAT BLOCK
  local commands="$2"
  commands="${commands//sudo /}"
  commands="${commands//\/srv\/school\/debian/$work/repo}"
  commands="${commands//build-deb/$work/build-deb}"
  commands="${commands//-j \"\$(nproc)\"/-j ${BUILD_JOBS:-$(nproc)}}"
  (cd "$source_dir" && DEBIAN_FRONTEND=noninteractive bash -euo pipefail -c "$commands") \
    >"$work/$1.log" 2>&1 || { tail -n 30 "$work/$1.log"; fail "the admin guide's $1 failed"; }
}

step "building the packages as the admin guide does"
build_block="$(readme_block 'rm -rf build-deb' holds)"
[ -n "$build_block" ] || fail "$readme has no block that builds build-deb"
# Its apt-get line is the build machine's set-up: every package it names must be installed here
# (scripts/packages.sh installs them), and the rest of the block runs as it is.
apt_line="$(sed -n '/apt-get install/,/[^\\]$/p' <<<"$build_block" | tr -d '\\\n')"
for package in ${apt_line#*apt-get install}; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    fail "the admin guide's build needs $package, which scripts/packages.sh does not install"
done
run_block build "$(sed '/apt-get install/,/[^\\]$/d' <<<"$build_block")"
debs=("$work"/build-deb/schooltest_*_amd64.deb "$work"/build-deb/schooltest-teacher_*_amd64.deb)
for deb in "${debs[@]}"; do [ -f "$deb" ] || fail "the build made no $deb"; done
version="$(dpkg-deb -f "${debs[0]}" Version)"

step "the signed repository"
export GNUPGHOME="$work/gnupg"
mkdir -m 700 "$GNUPGHOME"
setup_block="$(readme_block 'quick-gen-key' holds)"
[ -n "$setup_block" ] || fail "$readme has no block that makes the repository's key"
run_block repository-key "$setup_block"
readme_file_block /srv/school/debian/conf/distributions >"$work/repo/conf/distributions"
add_block="$(readme_block 'reprepro -b' holds)"
[ -n "$add_block" ] || fail "$readme has no block that adds the packages to the repository"
run_block repository "$add_block"
[ -s "$work/repo/dists/bookworm/InRelease" ] || fail "the repository is not signed (no InRelease)"
[ -s "$work/repo/school.gpg" ] || fail "the repository's key was not exported"

step "a clean Debian 12 root"
mirror="$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null |
  grep -v security | head -n 1)"
[ -n "$mirror" ] || mirror="$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' \
  /etc/apt/sources.list 2>/dev/null)"
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian
root="$work/root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { tail -n 20 "$work/debootstrap.log"; fail "debootstrap from $mirror failed"; }
echo "debootstrap from $mirror"

# The rest runs in a mount namespace of its own, so that the root's /proc, /dev and the
# repository's folder are unmounted however it ends.
mkdir -p "$root/srv/school/debian" "$root/etc/apt/keyrings"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
cp "$work/repo/school.gpg" "$root/etc/apt/keyrings/school.gpg"
readme_file_block /etc/apt/sources.list.d/school.sources |
  sed 's|^URIs: .*|URIs: file:/srv/school/debian|' >"$root/etc/apt/sources.list.d/school.sources"
cat >"$work/inside.sh" <<'INSIDE'
set -euo pipefail
root=$1 repo=$2 version=$3 log=$4
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --bind "$repo" "$root/srv/school/debian"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  DEBIAN_FRONTEND=noninteractive "$@"; }
# Every file of the root but the package system's own records, caches and logs.
snapshot() {
  in_root find / -xdev \( -path /proc -o -path /dev -o -path /sys -o -path /tmp -o -path /root \
    -o -path /run -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path /var/cache \
    -o -path /var/log -o -path /srv/school/debian \) -prune -o -print | sort
}
in_root apt-get update -q >"$log/apt-update.log" 2>&1 ||
  { tail -n 20 "$log/apt-update.log"; echo "FAIL: apt-get update in the root failed"; exit 1; }
snapshot >"$log/before.txt"
echo "== installing both packages from the repository"
in_root apt-get install -y -q schooltest schooltest-teacher >"$log/apt-install.log" 2>&1 ||
  { tail -n 30 "$log/apt-install.log"; echo "FAIL: apt-get install failed"; exit 1; }
for package in schooltest schooltest-teacher; do
  installed="$(in_root dpkg-query -W -f='${Version}' "$package")"
  [ "$installed" = "$version" ] || { echo "FAIL: $package $installed installed instead of $version"; exit 1; }
done
echo "installed schooltest and schooltest-teacher $version"

# Each program, offscreen, must paint its window and still run after four seconds.
for program in "schooltest Form1" "schooltest-teacher TeacherWindow"; do
  set -- $program
  status=0
  in_root env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp HOME=/tmp/home \
    QT_LOGGING_RULES=qt.widgets.painting=true timeout -s TERM 4 "$1" >"$log/$1.log" 2>&1 || status=$?
  if [ "$status" -ne 124 ] || ! grep -qE "Flushing QRegion.* of .*name=\"$2\"" "$log/$1.log"; then
    tail -n 20 "$log/$1.log"
    echo "FAIL: $1 in the root did not paint its window and run (status $status)"
    exit 1
  fi
  echo "PASS $1 runs in the root and paints its window"
done
for command in schooltest-teacher schooltest-check schooltest-results schooltest-convert schooltest-accounts; do
  said="$(in_root "$command" --version 2>&1)" || { echo "FAIL: $command --version: $said"; exit 1; }
  [ "$said" = "$command $version" ] || { echo "FAIL: $command --version says \"$said\""; exit 1; }
done
echo "PASS the teacher's commands tell the version $version"
# What the programs wrote into the user's home (the teacher's journal in the data folder) is the
# user's, which a purge never touches: it goes before the packages' own files are looked for.
rm -rf "$root/tmp/home"

in_root dpkg-query -L schooltest schooltest-teacher | grep '^/' | sort -u >"$log/installed.txt"
echo "== purging both packages"
in_root apt-get purge -y -q --autoremove schooltest schooltest-teacher >"$log/apt-purge.log" 2>&1 ||
  { tail -n 30 "$log/apt-purge.log"; echo "FAIL: apt-get purge failed"; exit 1; }
left=""
while read -r path; do
  [ -e "$root$path" ] || [ -L "$root$path" ] || continue
  if [ -d "$root$path" ] && [ ! -L "$root$path" ]; then
    grep -qxF "$path" "$log/before.txt" && continue
    in_root dpkg-query -S "$path" >/dev/null 2>&1 && continue
  fi
  left+="$path"$'\n'
done <"$log/installed.txt"
named="$(in_root find / -xdev \( -path /proc -o -path /dev -o -path /sys -o -path /srv/school/debian \) \
  -prune -o \
  -iname '*schooltest*' -print)"
if [ -n "$left$named" ]; then
  printf '%s\n' $left $named | sort -u | head -n 40
  echo "FAIL: files of the packages are left after the purge"
  exit 1
fi
if [ -n "$(in_root dpkg-query -W -f='${db:Status-Abbrev}' 'schooltest*' 2>/dev/null | tr -d ' ')" ]; then
  echo "FAIL: dpkg still knows the packages: $(in_root dpkg-query -W 'schooltest*')"
  exit 1
fi
echo "PASS after the purge nothing of the packages is left ($(wc -l <"$log/installed.txt") paths checked)"
INSIDE
step "install, start, purge"
unshare --mount --propagation private bash "$work/inside.sh" "$root" "$work/repo" "$version" "$work"
step "done"
echo "PASS: the packages install from the admin guide's repository into a clean Debian 12, run, and purge without a trace"
