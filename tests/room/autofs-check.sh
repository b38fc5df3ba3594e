#!/usr/bin/env bash
# The admin guide's autofs map as autofs itself reads it: the two files of its blocks
# "# /etc/auto.master.d/schooltest.autofs" and "# /etc/auto.schooltest" go into a copy of /etc,
# which a mount namespace of its own lays over /etc, and `automount -m` must list the mount point
# /net/teacher with both keys, tests and сеть, each with the admin guide's options and share.
#   autofs-check.sh docs/admin.md
# Exits 77 (skipped) without automount (Debian package autofs) or unshare, or when not run as
# root (the mount namespace needs it).
set -euo pipefail
readme="$(realpath "${1:?usage: autofs-check.sh docs/admin.md}")"
source "$(dirname "$0")/../support/readme-blocks.sh"

if ! command -v automount >/dev/null || ! command -v unshare >/dev/null; then
  echo "SKIP: automount or unshare is missing (Debian packages autofs, util-linux)"
  exit 77
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the autofs check lays a copy of /etc over /etc in a mount namespace and must run as root"
  exit 77
fi

work="$(mktemp -d /tmp/schooltest-autofs-XXXXXX)"
trap 'rm -rf "$work"' EXIT
master="$(readme_file_block /etc/auto.master.d/schooltest.autofs)"
map="$(readme_file_block /etc/auto.schooltest)"
# Other tests add and remove users meanwhile: a lock file that goes while it is copied is no fault.
if ! cp -a /etc "$work/etc" 2>"$work/cp.err"; then
  if grep -v "No such file or directory" "$work/cp.err" >&2; then
    echo "FAIL: /etc could not be copied"
    exit 1
  fi
fi
mkdir -p "$work/etc/auto.master.d"
printf '%s\n' "$master" >"$work/etc/auto.master.d/schooltest.autofs"
printf '%s\n' "$map" >"$work/etc/auto.schooltest"
# Debian's master map reads the folder auto.master.d; a master map that lacks it is the
# machine's own, not the admin guide's business.
grep -qx '+dir:/etc/auto.master.d' "$work/etc/auto.master" 2>/dev/null ||
  printf '+dir:/etc/auto.master.d\n' >"$work/etc/auto.master"

unshare --mount --propagation private \
  sh -c 'mount --bind "$1" /etc && exec timeout 30 automount -m' sh "$work/etc" >"$work/dump" 2>&1 ||
  { cat "$work/dump"; echo "FAIL: automount -m failed"; exit 1; }

failures=0
grep -qx 'Mount point: /net/teacher' "$work/dump" ||
  { echo "FAIL: automount -m lists no mount point /net/teacher"; failures=$((failures + 1)); }
# Each key of the admin guide's map, with the rest of its line, as automount lists it: "KEY | REST".
while read -r key rest; do
  [ -n "$key" ] || continue
  [[ "$key" == \#* ]] && continue
  key="${key#\"}"
  key="${key%\"}"
  if grep -qxF "  $key | $rest" "$work/dump"; then
    echo "PASS automount lists the key $key"
  else
    echo "FAIL automount drops the key $key"
    failures=$((failures + 1))
  fi
done <<<"$map"
for key in tests сеть; do
  grep -qF "  $key | " "$work/dump" || { echo "FAIL the map has no key $key"; failures=$((failures + 1)); }
done
if [ "$failures" -ne 0 ]; then
  cat "$work/dump"
  exit 1
fi
echo "PASS: autofs reads the admin guide's map whole"
