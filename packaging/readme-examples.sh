#!/usr/bin/env bash
# Writes a package's set-up examples from the admin guide's own blocks, so that the guide stays their
# one source: each example is the block for its file (the block's first line "# PATH…" names it),
# or the blocks the teacher's computer takes as they are.
#   readme-examples.sh docs/admin.md pupil|teacher FOLDER
set -euo pipefail
readme="$1" package="$2" folder="$3"
source "$(dirname "$0")/../tests/support/readme-blocks.sh"
mkdir -p "$folder"
rm -f "$folder"/*

# The block for PATH (its first line "# PATH"), header kept, as FOLDER/NAME.
file_example() {  # file_example "PATH AS THE GUIDE NAMES IT" NAME
  local block
  block="$(readme_block "# $1" first)"
  [ -n "$block" ] || { echo "$readme has no block for $1" >&2; exit 1; }
  printf '%s\n' "$block" >"$folder/$2"
}
# Blocks found by a line they hold, one after another, under a header.
held_example() {  # held_example NAME HEADER TEXT...
  local name=$1 header=$2 text block
  shift 2
  printf '%s\n' "$header" >"$folder/$name"
  for text in "$@"; do
    block="$(readme_block "$text" holds)"
    [ -n "$block" ] || { echo "$readme has no block holding $text" >&2; exit 1; }
    printf '\n%s\n' "$block" >>"$folder/$name"
  done
}

case "$package" in
  pupil)
    file_example "/etc/fstab (the lines to add)" fstab
    file_example "/etc/auto.master.d/schooltest.autofs" schooltest.autofs
    file_example "/etc/auto.schooltest" auto.schooltest
    file_example "/etc/schooltest.cred" schooltest.cred
    file_example "/etc/hosts (the line to add)" hosts
    file_example "/etc/pam.d/common-auth (the line to add at the end)" pam-common-auth
    file_example "/etc/pam.d/common-session (the lines to add at the end)" pam-common-session
    file_example "/etc/apt/sources.list.d/school.sources" school.sources
    file_example "/etc/lightdm/lightdm.conf.d/50-schooltest.conf" lightdm-schooltest.conf
    file_example "/etc/X11/xorg.conf.d/50-schooltest.conf" xorg-schooltest.conf
    ;;
  teacher)
    held_example smb.conf "# The shares of the teacher's computer, for /etc/samba/smb.conf" \
      "[tests]" "[сеть]"
    held_example folders.sh "# The shared folders of the teacher's computer, made as root" \
      "chmod 0755 /srv/school/tests" "chmod 3733"
    file_example "/srv/school/debian/conf/distributions" distributions
    ;;
  *)
    echo "usage: readme-examples.sh docs/admin.md pupil|teacher FOLDER" >&2
    exit 2
    ;;
esac
