#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench), runs them all and prints one table of ratios.
# Every ratio is measured side by side in this one run: the program against its yardstick, by
# turns or in the same process, so that a busy machine slows both alike. Installs missing Debian
# packages first (strace and valgrind besides the build's own).
#   BUILD_DIR  build folder, absolute or from the tree's top (default: build-bench)
#   ROUNDS     start-ups of each program per platform (default: 30)
# Raw output of every benchmark goes to $BUILD_DIR/bench-logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
source tests/support/xvfb.sh
install_missing_packages "${SCHOOLTEST_PACKAGES[@]}" "${SCHOOLTEST_BENCH_PACKAGES[@]}"

build_dir="${BUILD_DIR:-build-bench}"
case "$build_dir" in
  /*) ;;
  *) build_dir="$(pwd)/$build_dir" ;;
esac
rounds="${ROUNDS:-30}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DSCHOOLTEST_BUILD_UI=ON \
  -DSCHOOLTEST_BUILD_BENCH=ON -DSCHOOLTEST_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" -j "$(nproc)" --target bench_load_task bench_results bench_save \
  bench_pictures bench_check bench_startup bench_startup_program bench_startup_bare \
  bench_start_button bench_editor >/dev/null

bench="$build_dir/bench"
# The results page's benchmark and the command it runs as a process.
cmake --build "$build_dir" -j "$(nproc)" --target bench_results_page schooltest-results >/dev/null
logs="$build_dir/bench-logs"
mkdir -p "$logs"
rows="$logs/rows.txt"
: >"$rows"
scratch="$(mktemp -d)"
cleanup() {
  xvfb_stop
  rm -f "$bench/qt.conf"
  rm -rf "$scratch"
}
trap cleanup EXIT

# Qt wants a private runtime folder; the file dialog's settings stay out of the user's home.
export XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/config"
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"

# One fixed set of Qt plugins for every benchmark here: the system's plugins, but of the image
# formats only the three every Qt installation has (gif, ico, jpeg, from libqt6gui6), whatever
# else the machine has installed. A qt.conf beside the programs says where they are, and keeps
# every other path the system's own.
qt_plugins="$(qtpaths6 --query QT_INSTALL_PLUGINS)"
mkdir -p "$scratch/plugins/imageformats"
for folder in "$qt_plugins"/*; do
  [ "$(basename "$folder")" = imageformats ] || ln -s "$folder" "$scratch/plugins/"
done
for format in gif ico jpeg; do
  ln -s "$qt_plugins/imageformats/libq$format.so" "$scratch/plugins/imageformats/"
done
{
  echo "[Paths]"
  qtpaths6 --query | awk -F: -v plugins="$scratch/plugins" '
    BEGIN {
      key["QT_INSTALL_PREFIX"] = "Prefix"; key["QT_INSTALL_ARCHDATA"] = "ArchData"
      key["QT_INSTALL_DATA"] = "Data"; key["QT_INSTALL_DOCS"] = "Documentation"
      key["QT_INSTALL_HEADERS"] = "Headers"; key["QT_INSTALL_LIBS"] = "Libraries"
      key["QT_INSTALL_LIBEXECS"] = "LibraryExecutables"; key["QT_INSTALL_BINS"] = "Binaries"
      key["QT_INSTALL_TESTS"] = "Tests"; key["QT_INSTALL_QML"] = "QmlImports"
      key["QT_INSTALL_TRANSLATIONS"] = "Translations"; key["QT_INSTALL_EXAMPLES"] = "Examples"
    }
    $1 == "QT_INSTALL_PLUGINS" { print "Plugins=" plugins; next }
    ($1 in key) && $2 != "" { print key[$1] "=" $2 }'
} >"$bench/qt.conf"

# Runs a benchmark, keeps its output, and gathers its rows.
run() {
  local name="$1"
  shift
  echo "running $name ..." >&2
  "$@" >"$logs/$name.txt" 2>&1 || {
    echo "$name failed; its output:" >&2
    cat "$logs/$name.txt" >&2
    exit 1
  }
  grep '^@|' "$logs/$name.txt" >>"$rows" || true
}

# The instructions of one start-up up to the first frame, counted by callgrind (stable to a
# tenth of a per cent, where wall time on a busy machine is not). Each run's output and profile
# stay in the logs, as callgrind-PLATFORM-PROGRAM.txt and .out (callgrind_annotate reads the
# profile, --inclusive=yes for what each function costs with its callees).
#   instructions PLATFORM PROGRAM PREFIX...   PREFIX: the command that runs valgrind (env VAR=VALUE ...)
instructions() {
  local stem program="$2"
  stem="$logs/callgrind-$1-$(basename "$2")"
  shift 2
  "$@" valgrind --tool=callgrind --callgrind-out-file="$stem.out" --child-silent-after-fork=yes \
    "$program" >"$stem.txt" 2>&1 </dev/null
  grep -q '^first frame$' "$stem.txt" || {
    echo "$program painted no frame under callgrind; its output:" >&2
    cat "$stem.txt" >&2
    exit 1
  }
  sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$stem.txt"
}
#   instruction_row LABEL PLATFORM PREFIX...
instruction_row() {
  local label="$1" platform="$2" program bare
  shift 2
  echo "counting instructions, $label ..." >&2
  program="$(instructions "$platform" "$bench/bench_startup_program" "$@")"
  bare="$(instructions "$platform" "$bench/bench_startup_bare" "$@")"
  awk -v l="$label" -v p="$program" -v b="$bare" 'BEGIN {
    r = p / b
    printf "@|start-up instructions to the first frame (callgrind), %s: program / bare window|%.3f|≤ 1.0|%s|%.1f / %.1f M\n",
      l, r, (r <= 1.0 ? "met" : "missed"), p / 1e6, b / 1e6 }' >>"$rows"
}

# Start-up offscreen.
QT_QPA_PLATFORM=offscreen run startup-offscreen \
  "$bench/bench_startup" offscreen "$rounds" "$bench/bench_startup_program" "$bench/bench_startup_bare"
instruction_row offscreen offscreen env QT_QPA_PLATFORM=offscreen

# Start-up on an X server of its own, as on a pupil's screen, in a session with its own bus (Qt
# looks for the session bus on X; without one, libdbus tries to start one each time).
xvfb_start "$scratch" 1024x768 || {
  cp "$scratch/xvfb.log" "$logs/xvfb.txt"
  echo "Xvfb did not start; see $logs/xvfb.txt" >&2
  exit 1
}
display="$xvfb_display"
DISPLAY="$display" QT_QPA_PLATFORM=xcb run startup-xvfb dbus-run-session -- \
  "$bench/bench_startup" Xvfb "$rounds" "$bench/bench_startup_program" "$bench/bench_startup_bare"
instruction_row "Xvfb (the program's side only)" xvfb \
  dbus-run-session -- env DISPLAY="$display" QT_QPA_PLATFORM=xcb
cp "$scratch/xvfb.log" "$logs/xvfb.txt"
xvfb_stop

run load-task "$bench/bench_load_task"
QT_QPA_PLATFORM=offscreen run start-button "$bench/bench_start_button"
(cd "$build_dir" && run results "$bench/bench_results" "$build_dir/app/results/schooltest-results")
(cd "$build_dir" && QT_QPA_PLATFORM=offscreen run results-page "$bench/bench_results_page")
QT_QPA_PLATFORM=offscreen run pictures "$bench/bench_pictures"
QT_QPA_PLATFORM=offscreen run check "$bench/bench_check"
QT_QPA_PLATFORM=offscreen run editor "$bench/bench_editor"
(cd "$build_dir" && run save "$bench/bench_save")

# The fsync calls of one save, counted by strace from outside the program.
fsyncs() {
  mkdir -p "$scratch/$1"
  strace -f -qq -e trace=fsync,fdatasync,syncfs,sync,sync_file_range -o "$scratch/$1.strace" \
    "$bench/bench_save" "$1" "$scratch/$1"
  grep -c -E '^[0-9]+ +(fsync|fdatasync|syncfs|sync|sync_file_range)\(' "$scratch/$1.strace" || true
}
atomic_fsyncs="$(fsyncs replace)"
plain_fsyncs="$(fsyncs plain)"
awk -v a="$atomic_fsyncs" -v p="$plain_fsyncs" 'BEGIN {
  printf "@|fsync calls of one save (strace): ReplaceFile / plain open-write-close|%d / %d|≤ 2|%s|the file, then its folder\n",
    a, p, (a <= 2 ? "met" : "missed") }' >>"$rows"

echo
echo "$(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1)," \
  "load average $load_before at the start"
echo
echo "| what | ratio | goal | result | side by side |"
echo "|---|---|---|---|---|"
awk -F'|' '{ printf "| %s | %s | %s | %s | %s |\n", $2, $3, $4, $5, $6 }' "$rows"
