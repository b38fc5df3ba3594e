#!/usr/bin/env bash
# The pupil's save through the kernel's SMB client, as a school runs it. A small virtual machine
# (QEMU, Debian's kernel and its cifs module, an initramfs made here with busybox)
# mounts the results share from a private smbd on this machine, set up from the admin guide's own
# blocks (see smbd-lib.sh), with the admin guide's mount options (multiuser, ntlmssp, utf8). In it the
# engine's save (kernel-client-save) saves a pupil's result again and again while this script
# stops the server in the middle of saves (by turns TERM and KILL) and starts it again; after every
# save the result must be whole. Then another pupil's save over that result must be refused.
#   kernel-client-check.sh docs/admin.md path/to/kernel-client-save
# SCHOOLTEST_VM_CACHE: where Debian's kernel package is kept (default build-vm); SCHOOLTEST_VM_STOPS:
# how many times the server is stopped (default 6); SCHOOLTEST_VM_ACCEL: kvm or tcg (default: kvm
# when a probe boots with it within 15 s, else QEMU's own emulation). Exits 77 (skipped) without
# root, QEMU, busybox-static or Samba. Needs apt's package lists to fetch the kernel the first time.
set -euo pipefail
readme="$(realpath "${1:?usage: kernel-client-check.sh docs/admin.md kernel-client-save}")"
save_binary="$(realpath -m "${2:?usage: kernel-client-check.sh docs/admin.md kernel-client-save}")"
cache="$(realpath -m "${SCHOOLTEST_VM_CACHE:-build-vm}")"
stops="${SCHOOLTEST_VM_STOPS:-6}"

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "the kernel-client check makes throw-away users and must run as root"
command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 is missing (qemu-system-x86)"
[ -x /bin/busybox ] && file -L /bin/busybox | grep -q 'statically linked' ||
  skip "no static busybox (busybox-static)"
command -v smbd >/dev/null || skip "smbd is missing (samba)"
command -v cpio >/dev/null || skip "cpio is missing"
[ -x "$save_binary" ] || skip "no $save_binary (build the target kernel-client-save)"

# Debian's kernel, fetched once into the cache and unpacked there.
mkdir -p "$cache"
kernel_root="$cache/kernel"
if ! ls "$kernel_root"/boot/vmlinuz-* >/dev/null 2>&1; then
  image="$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-[0-9]/ { print $2; exit }')"
  [ -n "$image" ] || { echo "FAIL: apt knows no linux-image-amd64 (run apt-get update)"; exit 1; }
  (cd "$cache" && apt-get -o APT::Sandbox::User=root -qq download "$image")
  rm -rf "$kernel_root.new"
  dpkg-deb -x "$cache/${image}_"*.deb "$kernel_root.new"
  mv "$kernel_root.new" "$kernel_root"
fi
vmlinuz="$(ls "$kernel_root"/boot/vmlinuz-* | head -n 1)"
kernel_version="${vmlinuz##*/vmlinuz-}"

source "$(dirname "$0")/smbd-lib.sh"

# KVM where it works: on some machines (a virtual machine itself) /dev/kvm is there but a guest
# never gets going, so a probe boots a bare init with it first.
accel="${SCHOOLTEST_VM_ACCEL:-}"
if [ -z "$accel" ]; then
  accel=tcg
  if [ -c /dev/kvm ]; then
    mkdir -p "$work/probe/bin"
    cp /bin/busybox "$work/probe/bin/busybox"
    printf '#!/bin/busybox sh\n/bin/busybox echo PROBE BOOTED\n/bin/busybox poweroff -f\n' \
      >"$work/probe/init"
    chmod +x "$work/probe/init"
    (cd "$work/probe" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/probe.gz"
    timeout 15 qemu-system-x86_64 -accel kvm -m 256 -no-reboot -display none -monitor none \
      -serial "file:$work/probe.log" -kernel "$vmlinuz" -initrd "$work/probe.gz" \
      -append "console=ttyS0 quiet panic=-1" </dev/null >/dev/null 2>&1 || true
    grep -q 'PROBE BOOTED' "$work/probe.log" 2>/dev/null && accel=kvm
  fi
fi
smbd_start_on_free_port
echo "smbd on 127.0.0.1:$port; kernel $kernel_version; QEMU with $accel"

# The initramfs: busybox, the modules the share needs, the save and an init that runs it.
initramfs="$work/initramfs"
mkdir -p "$initramfs"/{bin,sbin,proc,sys,dev,tmp,lib/modules,net/teacher/сеть}
cp /bin/busybox "$initramfs/bin/busybox"
cp "$save_binary" "$initramfs/bin/kernel-client-save"
modules="$kernel_root/lib/modules/$kernel_version"
target="$initramfs/lib/modules/$kernel_version"
mkdir -p "$target"
cp "$modules"/modules.order "$modules"/modules.builtin "$target/"
(cd "$modules" && find kernel/fs/smb kernel/fs/netfs kernel/fs/fscache kernel/fs/nls \
  kernel/net/dns_resolver kernel/crypto kernel/lib kernel/drivers/virtio \
  kernel/drivers/net/virtio_net.ko kernel/drivers/net/net_failover.ko kernel/net/core/failover.ko \
  -name '*.ko*' 2>/dev/null | cpio -pdm --quiet "$target")
/bin/busybox depmod -b "$initramfs" "$kernel_version"

server=10.0.2.2  # the host as QEMU's user network shows it; its 127.0.0.1 answers there
uid_a=1001
uid_b=1002
cat >"$initramfs/init" <<INIT
#!/bin/busybox sh
/bin/busybox --install -s
mount -t proc proc /proc; mount -t sysfs sys /sys; mount -t devtmpfs dev /dev
for module in virtio_pci virtio_net nls_utf8 cifs ecb hmac md5 cmac sha256 sha512 aes ccm gcm; do
  modprobe \$module 2>/dev/null
done
ip link set lo up; ip link set eth0 up
ip addr add 10.0.2.15/24 dev eth0; ip route add default via $server
# As the admin guide's fstab line, with the mount account's name and password given directly (the
# credentials file is read by mount.cifs, which this machine does not have) and the test's port.
if ! mount -t cifs //$server/сеть /net/teacher/сеть -o multiuser,sec=ntlmssp,username=$teacher,password=${password[$teacher]},iocharset=utf8,port=$port,ip=$server; then
  echo "VM: mount failed"; dmesg | tail -n 20; poweroff -f
fi
echo "VM: mounted, saving"
kernel-client-save $uid_a $pupil_a ${password[$pupil_a]} $server 7кл Иванов /net/teacher/сеть/stop | sed 's/^/VM: A: /'
kernel-client-save $uid_b $pupil_b ${password[$pupil_b]} $server 7кл Иванов /net/teacher/сеть/stop denied | sed 's/^/VM: B: /'
echo "VM: done"
poweroff -f
INIT
chmod +x "$initramfs/init"
(cd "$initramfs" && find . | cpio -o -H newc --quiet | gzip -1) >"$work/initramfs.gz"

log="$work/vm.log"
qemu_pid=""
stop_qemu() {
  [ -n "$qemu_pid" ] || return 0
  kill "$qemu_pid" 2>/dev/null || true
  wait "$qemu_pid" 2>/dev/null || true
  qemu_pid=""
}
cleanup_hooks+=(stop_qemu)
started=$SECONDS
qemu-system-x86_64 -accel "$accel" -m 512 -smp 2 -no-reboot -display none -monitor none \
  -serial "file:$log" -kernel "$vmlinuz" -initrd "$work/initramfs.gz" \
  -append "console=ttyS0 quiet panic=-1" \
  -netdev user,id=net0 -device virtio-net-pci,netdev=net0 </dev/null >"$work/qemu.out" 2>&1 &
qemu_pid=$!

wait_for() {  # wait_for TEXT SECONDS
  for _ in $(seq $(($2 * 10))); do
    grep -q "$1" "$log" 2>/dev/null && return 0
    kill -0 "$qemu_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
if ! wait_for "VM: mounted" 120; then
  echo "FAIL: the virtual machine did not mount the share"
  tail -n 30 "$log" "$work/qemu.out" 2>/dev/null
  exit 1
fi
echo "VM booted and mounted the share in $((SECONDS - started)) s"

# Stops in the middle of the pupil's saves: each save waits a moment before it writes, so that
# most stops find one under way.
for i in $(seq "$stops"); do
  sleep "0.$((RANDOM % 9 + 1))"
  signal=TERM
  [ $((i % 2)) -eq 0 ] && signal=KILL
  smbd_stop "$signal"
  echo "server stopped ($signal), $i of $stops"
  sleep 1
  smbd_start "$port" || { echo "FAIL: smbd did not start again on $port"; exit 1; }
  sleep 2
done
touch "$root/сеть/stop"

if ! wait_for "VM: done" 180; then
  echo "FAIL: the virtual machine did not finish"
  tail -n 30 "$log"
  exit 1
fi
wait "$qemu_pid" 2>/dev/null || true
qemu_pid=""
grep -a '^VM: [AB]: ' "$log" | tr -d '\r'
leftovers="$(find "$root/сеть/7кл" -name '.schooltest-*.tmp' | wc -l)"
read -r saves failed waited whole broken < <(grep -a '^VM: A: saves ' "$log" | tr -d '\r' |
  sed 's/.*saves \([0-9]*\) failed \([0-9]*\) waited-and-saved \([0-9]*\) whole \([0-9]*\) broken \([0-9]*\).*/\1 \2 \3 \4 \5/') || true
echo "temporary files left on the server by saves the server stopped: $leftovers"
status=0
if [ -z "${broken:-}" ] || [ "$broken" -ne 0 ] || [ "$whole" -ne "$saves" ]; then
  echo "FAIL: a save left the result broken or unreadable"; status=1
fi
if ! grep -aq '^VM: B: denied save: refused' "$log"; then
  echo "FAIL: another pupil's save over the result was not refused"; status=1
fi
[ "$(stat -c %U "$root/сеть/7кл/Иванов.txt")" = "$pupil_a" ] ||
  { echo "FAIL: the result does not belong to the pupil"; status=1; }
if [ "$status" -eq 0 ]; then
  echo "PASS kernel client: $saves saves, $stops server stops ($failed saves failed with the" \
    "server away, $waited waited for it and saved), the result whole after every save;" \
    "another pupil's save over it refused"
fi
exit "$status"
