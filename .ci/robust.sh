#!/usr/bin/env bash
# CI: every fuzz target for 60 seconds, then the long soak (10,000 tests through the engine), then
# the pupil's save through the kernel's SMB client in a virtual machine with the server stopped
# mid-save (tests/samba/kernel-client-check.sh).
# Prints one PASS or FAIL line per fuzz target, for the soak and for the kernel client; fails when
# any of them fails. The fuzz targets run as many at a time as there are cores: with eleven
# targets on two cores that is six minutes, then about a minute of soak and a minute or two for the
# virtual machine (about 65 s under QEMU's own emulation, where KVM does not work; the kernel
# package, 70 MB, is fetched once into build-vm), besides the two builds. Last, the rollout
# (tests/package/rollout-check.sh): both packages built as the admin guide (docs/admin.md) builds them, put into the
# guide's signed repository, installed from it into a clean Debian 12 root made by debootstrap
# from this machine's Debian mirror, started there and purged: about three minutes (a minute of
# build, half a minute of debootstrap, the rest apt fetching and installing some 150 MB).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/packages.sh
install_missing_packages "${SCHOOLTEST_PACKAGES[@]}" clang-14 libclang-rt-14-dev llvm-14 \
  "${SCHOOLTEST_VM_PACKAGES[@]}" "${SCHOOLTEST_ROLLOUT_PACKAGES[@]}"

status=0
echo "== fuzz targets, 60 s each"
FUZZ_UI=ON FUZZ_JOBS="${FUZZ_JOBS:-$(nproc)}" bash fuzz/run.sh all 60 || status=1

echo "== soak"
build=build-robust
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCHOOLTEST_BUILD_TESTS=ON \
  -DSCHOOLTEST_BUILD_UI=OFF -DSCHOOLTEST_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target robust_tests kernel-client-save >/dev/null
log="$build/soak.log"
if SCHOOLTEST_SOAK_TESTS="${SCHOOLTEST_SOAK_TESTS:-10000}" \
  "$build/tests/robust/robust_tests" --gtest_filter='SoakTest.*' >"$log" 2>&1; then
  echo "PASS soak: $(sed -n 's/^\[   NOTE   \] //p' "$log" | head -n 1)"
else
  tail -n 30 "$log" >&2
  echo "FAIL soak: see $log"
  status=1
fi

echo "== the save through the kernel's SMB client"
log="$build/kernel-client.log"
started=$SECONDS
bash tests/samba/kernel-client-check.sh docs/admin.md "$build/tests/samba/kernel-client-save" >"$log" 2>&1 &&
  vm_status=0 || vm_status=$?
if [ "$vm_status" -eq 0 ]; then
  echo "$(grep '^PASS' "$log") ($((SECONDS - started)) s)"
elif [ "$vm_status" -eq 77 ]; then
  echo "SKIP kernel client: $(grep '^SKIP' "$log")"
else
  tail -n 30 "$log" >&2
  echo "FAIL kernel client: see $log"
  status=1
fi
echo "== the rollout from the admin guide's package repository into a clean Debian 12"
log="$build/rollout.log"
started=$SECONDS
bash tests/package/rollout-check.sh docs/admin.md build-rollout >"$log" 2>&1 && rollout_status=0 ||
  rollout_status=$?
if [ "$rollout_status" -eq 0 ]; then
  echo "PASS rollout: $(grep -c '^PASS' "$log") checks ($((SECONDS - started)) s)"
elif [ "$rollout_status" -eq 77 ]; then
  echo "SKIP rollout: $(grep '^SKIP' "$log")"
else
  tail -n 40 "$log" >&2
  echo "FAIL rollout: see $log"
  status=1
fi
exit "$status"
