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
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$(nproc)"
