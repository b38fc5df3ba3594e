#!/usr/bin/env bash
# Takes the README's picture of the journal page (docs/teacher-journal.png) on an X server of its
# own (on-xvfb.sh).
#   tests/teacher/journal-screenshot.sh BUILD_DIR [FILE.png]
set -euo pipefail
build="$1" out="${2:-docs/teacher-journal.png}"
bash "$(dirname "$0")/on-xvfb.sh" sh -c 'exec "$1" "$XVFB_WORK" "$2"' sh \
  "$build/tests/teacher/teacher_journal_screenshot" "$out"
echo "saved $out"
