# Debian 12 packages the build, the tests and the program need. Sourced by the other scripts.
SCHOOLTEST_PACKAGES=(
  cmake g++ make pkg-config
  # Qt Charts for the teacher's results page; its CMake package needs the OpenGL one.
  qt6-base-dev qt6-base-dev-tools qt6-charts-dev libqt6opengl6-dev libgl-dev qt6-translations-l10n
  fonts-liberation
  libgtest-dev libbenchmark-dev
  xvfb xauth openbox libxcb1-dev
  dpkg-dev x11-utils file
  # The package check: Debian's own check, the software centres' check and catalogue, the SVG icons.
  lintian appstream appstream-compose librsvg2-bin
  samba smbclient iproute2
  # The class journal: SQLite and PostgreSQL's client library; the server for its tests.
  libsqlite3-dev libpq-dev postgresql
  # Moodle XML is read and written through libxml2; the paper copy's test reads its PDF.
  libxml2-dev poppler-utils
  # The admin guide's autofs map, read by autofs itself.
  autofs
)

# What bench/run.sh needs besides: strace and valgrind count fsync calls and instructions,
# dbus-daemon gives the runs on the X server a session bus.
SCHOOLTEST_BENCH_PACKAGES=(strace valgrind dbus-daemon)

# What the save through the kernel's SMB client needs (tests/samba/kernel-client-check.sh, run
# by .ci/robust.sh): a virtual machine, a static busybox and cpio for its initramfs.
SCHOOLTEST_VM_PACKAGES=(qemu-system-x86 busybox-static cpio file)

# What the rollout check needs (tests/package/rollout-check.sh, run by .ci/robust.sh): a clean
# Debian root, the signed package repository.
SCHOOLTEST_ROLLOUT_PACKAGES=(debootstrap reprepro gnupg)

# Installs whatever of the given packages is missing, as root or through sudo.
install_missing_packages() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo="sudo"
    else
      echo "These Debian packages are missing and there is no sudo to install them: ${missing[*]}" >&2
      return 1
    fi
  fi
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
