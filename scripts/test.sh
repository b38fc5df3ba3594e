#!/usr/bin/env bash
# Builds everything and runs every test. Installs missing Debian packages first.
#   BUILD_DIR   build folder (default: build)
#   SANITIZE=1  build with AddressSanitizer and UndefinedBehaviorSanitizer
#   CI=true     warnings are errors
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing_packages "${SCHOOLTEST_PACKAGES[@]}"

build_dir="${BUILD_DIR:-build}"
args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCHOOLTEST_BUILD_TESTS=ON)
[ "${CI:-}" = "true" ] && args+=(-DSCHOOLTEST_WERROR=ON)
[ "${SANITIZE:-0}" = "1" ] && args+=(-DSCHOOLTEST_SANITIZE=ON)

cmake -S . -B "$build_dir" "${args[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
if [ "${SANITIZE:-0}" != "1" ]; then
  ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$(nproc)"
  exit
fi

# LeakSanitizer's own stop-the-world tracer now and then crashes at a process's exit ("Tracer
# caught signal 11"), after every test of it passed: no leak report, a fault of the tool. Tests
# that failed only so run once more; any other failure fails at once.
log="$build_dir/ctest-sanitize.log"
status=0
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$(nproc)" 2>&1 | tee "$log" ||
  status=$?
[ "$status" -eq 0 ] && exit 0
failed="$(grep -cE '^[[:space:]]*[0-9]+ - .* \((Failed|Subprocess aborted|SEGFAULT|Child aborted)\)$' "$log" || true)"
crashed="$(grep -c 'LeakSanitizer has encountered a fatal error' "$log" || true)"
if [ "$failed" -gt 0 ] && [ "$crashed" -ge "$failed" ] && ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error:|FAIL!|\[  FAILED  \]' "$log"; then
  echo "LeakSanitizer's tracer crashed at the exit of $failed test(s) that had passed: running them again"
  ctest --test-dir "$build_dir" --output-on-failure --rerun-failed
else
  exit 1
fi
