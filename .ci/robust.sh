#!/usr/bin/env bash
# CI: every fuzz target for 60 seconds, then the long soak (10,000 tests through the engine).
# Prints one PASS or FAIL line per fuzz target and for the soak; fails when any of them fails.
# The fuzz targets run as many at a time as there are cores: with eight targets on two cores that
# is four minutes, then about a minute of soak, besides the two builds.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing_packages "${SCHOOLTEST_PACKAGES[@]}" clang-14 libclang-rt-14-dev llvm-14

status=0
echo "== fuzz targets, 60 s each"
FUZZ_UI=ON FUZZ_JOBS="${FUZZ_JOBS:-$(nproc)}" bash fuzz/run.sh all 60 || status=1

echo "== soak"
build=build-robust
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCHOOLTEST_BUILD_TESTS=ON \
  -DSCHOOLTEST_BUILD_UI=OFF -DSCHOOLTEST_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target robust_tests >/dev/null
log="$build/soak.log"
if SCHOOLTEST_SOAK_TESTS="${SCHOOLTEST_SOAK_TESTS:-10000}" \
  "$build/tests/robust/robust_tests" --gtest_filter='SoakTest.*' >"$log" 2>&1; then
  echo "PASS soak: $(sed -n 's/^\[   NOTE   \] //p' "$log" | head -n 1)"
else
  tail -n 30 "$log" >&2
  echo "FAIL soak: see $log"
  status=1
fi
exit "$status"
