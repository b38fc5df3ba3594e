#!/usr/bin/env bash
# Builds the fuzz targets in build-fuzz and runs each for SECONDS, side by side. Fails when a
# target crashes, leaks, trips AddressSanitizer or UndefinedBehaviorSanitizer, or meets an input
# that takes more than one second; prints one PASS or FAIL line per target.
#
#   fuzz/run.sh TARGET... SECONDS       TARGET "all" is every target of the build
#
# A target starts from its committed seeds (fuzz/corpus/TARGET) and keeps what it finds in
# build-fuzz/runs/TARGET/corpus; a failing input is kept beside the log there, as crash-*,
# leak-*, timeout-* or oom-*. Replay one with: build-fuzz/fuzz/TARGET FILE
#
#   FUZZ_JOBS=N     at most N targets at once (default: all of them)
#   FUZZ_RSS_MB=N   memory limit of a target in MB (default 2048)
#   FUZZ_UI=ON      build the Qt picture library as well, for the picture targets
#   FUZZ_ARGS="…"   more libFuzzer flags, e.g. "-workers=8 -jobs=8" for a long run by hand
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

usage() {
  echo "usage: fuzz/run.sh TARGET... SECONDS   (TARGET: a fuzz target, or all)" >&2
  exit 2
}
[ $# -ge 2 ] || usage
seconds="${!#}"
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || usage
wanted=("${@:1:$#-1}")

build=build-fuzz
compiler="$(command -v clang++-14 || command -v clang++ || true)"
if [ -z "$compiler" ]; then
  echo "FAIL fuzz: no clang++ (Debian packages clang-14 libclang-rt-14-dev)" >&2
  exit 1
fi
mkdir -p "$build"
if ! cmake -S . -B "$build" -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSCHOOLTEST_BUILD_FUZZ=ON -DSCHOOLTEST_BUILD_TESTS=OFF -DSCHOOLTEST_BUILD_UI="${FUZZ_UI:-OFF}" \
  >"$build/configure.log" 2>&1; then
  cat "$build/configure.log" >&2
  echo "FAIL fuzz: the build could not be configured" >&2
  exit 1
fi
if ! cmake --build "$build" -j "$(nproc)" --target fuzz_all >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  echo "FAIL fuzz: the targets did not build" >&2
  exit 1
fi

mapfile -t known <"$build/fuzz/targets.txt"
targets=()
for target in "${wanted[@]}"; do
  if [ "$target" = all ]; then
    targets+=("${known[@]}")
  elif printf '%s\n' "${known[@]}" | grep -qx -- "$target"; then
    targets+=("$target")
  else
    echo "FAIL $target: no such fuzz target (this build has: ${known[*]})" >&2
    exit 1
  fi
done

export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=1:abort_on_error=1:symbolize=1"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$root/fuzz/lsan.supp"

# Each target runs in an empty folder of its own, which it checks stays empty.
run_target() {
  local target=$1 dir="$root/$build/runs/$1"
  mkdir -p "$dir/corpus" "$dir/cwd"
  rm -f "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* "$dir/log" "$dir/status"
  local args=(-max_total_time="$seconds" -timeout=1 -rss_limit_mb="${FUZZ_RSS_MB:-2048}"
    -print_final_stats=1 -artifact_prefix="$dir/")
  # The task check and the editor's model read task files: the task file's words serve them.
  local dict="fuzz/$target.dict"
  case "$target" in fuzz_task_check | fuzz_task_model) dict=fuzz/fuzz_task_file.dict ;; esac
  [ -f "$dict" ] && args+=(-dict="$root/$dict")
  set +e
  # shellcheck disable=SC2086
  (cd "$dir/cwd" && exec "$root/$build/fuzz/$target" "${args[@]}" ${FUZZ_ARGS:-} \
    "$dir/corpus" "$root/fuzz/corpus/$target") >"$dir/log" 2>&1
  echo $? >"$dir/status"
}

jobs_at_once="${FUZZ_JOBS:-${#targets[@]}}"
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do
    wait -n || true
  done
  run_target "$target" &
done
wait

failed=0
for target in "${targets[@]}"; do
  dir="$build/runs/$target"
  status="$(cat "$dir/status" 2>/dev/null || echo none)"
  found="$(ls "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* 2>/dev/null | head -n 1 || true)"
  report="$(grep -m 1 -E 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|check failed:' \
    "$dir/log" 2>/dev/null || true)"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)"
  done_line="$(grep -E '^#[0-9]+[[:space:]]+DONE' "$dir/log" | tail -n 1 || true)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")"
  rss="$(sed -n 's/^stat::peak_rss_mb: *//p' "$dir/log" | tail -n 1)"
  if [ "$status" = 0 ] && [ -z "$found" ] && [ -z "$report" ]; then
    echo "PASS $target: ${runs:-?} runs in $seconds s, cov ${cov:-?}, ft ${ft:-?}, peak ${rss:-?} MB"
  else
    failed=1
    tail -n 30 "$dir/log" >&2
    echo "FAIL $target: ${report:-exit status $status}${found:+; input kept as $found}; log $dir/log"
  fi
done
exit "$failed"
