#!/usr/bin/env bash
# Takes the README's picture of the results page (docs/teacher-results.png) on an X server of its
# own (on-xvfb.sh).
#   tests/teacher/results-screenshot.sh BUILD_DIR [FILE.png]
set -euo pipefail
build="$1" out="${2:-docs/teacher-results.png}"
bash "$(dirname "$0")/on-xvfb.sh" sh -c 'exec "$1" "$XVFB_WORK" "$2"' sh \
  "$build/tests/teacher/teacher_results_screenshot" "$out"
echo "saved $out"
