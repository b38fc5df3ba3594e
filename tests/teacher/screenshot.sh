#!/usr/bin/env bash
# The README's picture of the editor, on an X server of its own (on-xvfb.sh).
#   screenshot.sh TEACHER_SCREENSHOT_PROGRAM OUT.png
set -euo pipefail
program="$1" out="$2"
bash "$(dirname "$0")/on-xvfb.sh" "$program" "$out"
echo "screenshot: $out"
