#!/usr/bin/env bash
# Builds the program with its results share inside the build folder, lays out a demo share there
# and starts the program on it. Installs missing Debian packages first.
#   BUILD_DIR   build folder (default: build-demo); the share is $BUILD_DIR/net
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run-demo: no display: start it in a graphical session (DISPLAY is not set)" >&2
  exit 1
fi

source scripts/packages.sh
install_missing_packages "${SCHOOLTEST_PACKAGES[@]}"

build_dir="$(pwd)/${BUILD_DIR:-build-demo}"
share="$build_dir/net"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCHOOLTEST_BUILD_UI=ON \
  -DSCHOOLTEST_BUILD_TESTS=OFF -DNETWORK_ROOT="$share" >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target schooltest schooltest-demo
"$build_dir/tools/demo/schooltest-demo" "$share"
echo "Choose $share/teacher/tests/demo.txt with \"...\", then Тестирование > Начать."
exec "$build_dir/app/schooltest"
