# Shared by samba-check.sh and kernel-client-check.sh: the admin guide's Samba setup on a private smbd.
# Source it after setting `readme`; it needs root. It takes the folder commands, the shares [сеть]
# and [tests] as they stand, makes a teacher and two pupils as throw-away system users
# (a random suffix, so that runs at the same time do not collide) with Samba passwords, lays out
# the share under a temporary folder, and on exit stops smbd and removes everything it made.
#   smbd_start_on_free_port   starts smbd on 127.0.0.1 and a free port: sets port and smbd_pid
#   smbd_start PORT           starts it again on that port (after smbd_stop)
#   smbd_stop [SIGNAL]        stops it (TERM unless told) and waits for it and its children

source "$(dirname "${BASH_SOURCE[0]}")/../support/readme-blocks.sh"
share_block="$(readme_block '[сеть]' first)"
folder_block="$(readme_block 'chmod 3733' holds)"
tests_block="$(readme_block '[tests]' first)"
tests_folder_block="$(readme_block 'chmod 0755 /srv/school/tests' holds)"
[ -n "$share_block" ] || { echo "FAIL: $readme has no block starting with [сеть]"; exit 1; }
[ -n "$folder_block" ] || { echo "FAIL: $readme has no block with chmod 3733"; exit 1; }
[ -n "$tests_block" ] || { echo "FAIL: $readme has no block starting with [tests]"; exit 1; }
[ -n "$tests_folder_block" ] || { echo "FAIL: $readme has no block with chmod 0755 /srv/school/tests"; exit 1; }

random_hex() { od -An -N"$1" -tx1 /dev/urandom | tr -d ' \n'; }
suffix="$(random_hex 4)"
teacher="sttch$suffix"
pupil_a="stpa$suffix"
pupil_b="stpb$suffix"
work="$(mktemp -d /tmp/schooltest-samba-XXXXXX)"
chmod 0755 "$work"
smbd_pid=""
users=()
cleanup_hooks=()

cleanup() {
  local status=$?
  local hook
  for hook in "${cleanup_hooks[@]}"; do "$hook" || true; done
  smbd_stop || true
  local user
  for user in "${users[@]}"; do
    for _ in $(seq 20); do userdel "$user" 2>/dev/null && break; sleep 0.2; done
  done
  if [ "$status" -ne 0 ] && [ -f "$work/log/smbd.log" ]; then
    echo "--- last lines of smbd's log"
    tail -n 20 "$work/log/smbd.log"
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# A throw-away system user with a group of its own; /etc/passwd may be locked by another test
# for a moment.
add_user() {
  for _ in $(seq 50); do
    if useradd --system --no-create-home --shell /usr/sbin/nologin --user-group "$1" \
        2>"$work/useradd.err"; then
      users+=("$1")
      return 0
    fi
    grep -q 'lock' "$work/useradd.err" || break
    sleep 0.2
  done
  cat "$work/useradd.err" >&2
  return 1
}
add_user "$teacher"
add_user "$pupil_a"
add_user "$pupil_b"
declare -A password
for user in "$teacher" "$pupil_a" "$pupil_b"; do
  password[$user]="pw-$(random_hex 8)"
done

# The admin guide's folder commands, with its paths and its teacher.
root="$work/srv/school"
mkdir -p "$work/srv"
for block in "$folder_block" "$tests_folder_block"; do
  commands="${block//\/srv\/school/$root}"
  commands="${commands//teacher:teacher/$teacher:$teacher}"
  commands="${commands//sudo /}"
  bash -euo pipefail -c "$commands"
done

mkdir -p "$work"/{private,lock,state,cache,pid,ncalrpc,log}
chmod 0700 "$work/private"

smbd_config() {
  cat <<CONF
[global]
   server role = standalone server
   workgroup = SCHOOL
   netbios name = ST$suffix
   interfaces = 127.0.0.1
   bind interfaces only = yes
   smb ports = $1
   disable netbios = yes
   server min protocol = SMB2
   private dir = $work/private
   lock directory = $work/lock
   state directory = $work/state
   cache directory = $work/cache
   pid directory = $work/pid
   ncalrpc dir = $work/ncalrpc
   log file = $work/log/smbd.log
   log level = 1
   passdb backend = tdbsam:$work/private/passdb.tdb
   load printers = no
   printcap name = /dev/null
   disable spoolss = yes
   usershare max shares = 0

${share_block//\/srv\/school/$root}

$(sed -e "s|/srv/school|$root|g" -e "s|^\( *write list = \)teacher\$|\1$teacher|" <<<"$tests_block")
CONF
}

smbd_start() {
  local port=$1
  smbd_config "$port" >"$work/smb.conf"
  # In a session and process group of its own: smbd signals its whole group when it stops.
  setsid smbd --foreground --no-process-group --configfile="$work/smb.conf" </dev/null \
    >>"$work/log/smbd.out" 2>&1 &
  smbd_pid=$!
  disown "$smbd_pid"  # no job report when it is stopped; smbd_stop waits for it by its pid
  for _ in $(seq 100); do
    kill -0 "$smbd_pid" 2>/dev/null || { smbd_pid=""; return 1; }
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  smbd_stop KILL
  return 1
}

# smbd, the helpers it started and the servers of open connections: its process group.
smbd_stop() {
  [ -n "$smbd_pid" ] || return 0
  kill -"${1:-TERM}" -- "-$smbd_pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 -- "-$smbd_pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL -- "-$smbd_pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 -- "-$smbd_pid" 2>/dev/null || break; sleep 0.1; done
  smbd_pid=""
}

port_free() { ! ss -Htln "sport = :$1" | grep -q .; }

smbd_start_on_free_port() {
  port=""
  local candidate
  for _ in $(seq 20); do
    candidate=$((20000 + $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 40000))
    port_free "$candidate" || continue
    if smbd_start "$candidate"; then port=$candidate; return 0; fi
  done
  echo "FAIL: smbd did not start"
  cat "$work/log/smbd.out" 2>/dev/null
  return 1
}

smbd_config 445 >"$work/smb.conf"
for user in "$teacher" "$pupil_a" "$pupil_b"; do
  if ! printf '%s\n%s\n' "${password[$user]}" "${password[$user]}" |
    smbpasswd -c "$work/smb.conf" -s -a "$user" >"$work/smbpasswd.out" 2>&1; then
    cat "$work/smbpasswd.out"
    exit 1
  fi
done
