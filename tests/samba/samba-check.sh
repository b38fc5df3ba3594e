#!/usr/bin/env bash
# The README's Samba setup against a real smbd: the folder commands and the [сеть] share are taken
# from README.md as they stand, a private smbd serves them on 127.0.0.1 and a free port, and
# smbclient checks every rule the README gives, as a teacher and two pupils of their own.
#   samba-check.sh README.md
# Exits 77 (skipped) when smbd or smbclient is missing or when not run as root (the check needs
# real users and Samba passwords; it makes throw-away ones and removes them at the end).
set -euo pipefail
readme="$(realpath "${1:?usage: samba-check.sh README.md}")"

if ! command -v smbd >/dev/null || ! command -v smbclient >/dev/null; then
  echo "SKIP: smbd or smbclient is not installed (Debian packages samba, smbclient)"
  exit 77
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the Samba check makes throw-away users and must run as root"
  exit 77
fi

# A fenced block of the README: the first whose first line is $1 (literal), or that holds $1.
block() {
  awk -v want="$1" -v mode="$2" '
    /^```/ { if (inside) { if (found) exit; inside = 0; n = 0; buf = ""; next } inside = 1; next }
    inside {
      n++
      if ((mode == "first" && n == 1 && $0 == want) || (mode == "holds" && index($0, want))) found = 1
      buf = buf $0 "\n"
    }
    END { if (found) printf "%s", buf }' "$readme"
}
share_block="$(block '[сеть]' first)"
folder_block="$(block 'chmod 3733' holds)"
[ -n "$share_block" ] || { echo "FAIL: README.md has no block starting with [сеть]"; exit 1; }
[ -n "$folder_block" ] || { echo "FAIL: README.md has no block with chmod 3733"; exit 1; }

suffix="$(od -An -N4 -tx1 /dev/urandom | tr -d ' \n')"
teacher="sttch$suffix"
pupil_a="stpa$suffix"
pupil_b="stpb$suffix"
work="$(mktemp -d /tmp/schooltest-samba-XXXXXX)"
chmod 0755 "$work"
smbd_pid=""
users=()

cleanup() {
  local status=$?
  if [ -n "$smbd_pid" ]; then
    # smbd and the helpers it started (they end with it; this makes sure).
    local children
    children="$(ps -o pid= --ppid "$smbd_pid" 2>/dev/null || true)"
    kill "$smbd_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$smbd_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$smbd_pid" 2>/dev/null || true
    for child in $children; do kill "$child" 2>/dev/null || true; done
  fi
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

# Throw-away system users; /etc/passwd may be locked by another test for a moment.
add_user() {
  local name=$1 group=$2
  for _ in $(seq 50); do
    if useradd --system --no-create-home --shell /usr/sbin/nologin ${group:+--gid "$group"} \
        ${group:---user-group} "$name" 2>"$work/useradd.err"; then
      users+=("$name")
      return 0
    fi
    grep -q 'lock' "$work/useradd.err" || break
    sleep 0.2
  done
  cat "$work/useradd.err" >&2
  return 1
}
add_user "$teacher" ""
add_user "$pupil_a" ""
add_user "$pupil_b" ""

# The README's folder commands, with its paths and its teacher.
root="$work/srv/school"
mkdir -p "$work/srv"
commands="${folder_block//\/srv\/school/$root}"
commands="${commands//teacher:teacher/$teacher:$teacher}"
commands="${commands//sudo /}"
bash -euo pipefail -c "$commands"

mkdir -p "$work"/{private,lock,state,cache,pid,ncalrpc,log}
chmod 0700 "$work/private"
port_free() { ! ss -Htln "sport = :$1" | grep -q .; }

start_smbd() {
  local port=$1
  cat >"$work/smb.conf" <<CONF
[global]
   server role = standalone server
   workgroup = SCHOOL
   netbios name = ST$suffix
   interfaces = 127.0.0.1
   bind interfaces only = yes
   smb ports = $port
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
CONF
  # In a session of its own: smbd ends its whole process group when it stops.
  setsid smbd --foreground --no-process-group --configfile="$work/smb.conf" </dev/null \
    >>"$work/log/smbd.out" 2>&1 &
  smbd_pid=$!
  for _ in $(seq 100); do
    kill -0 "$smbd_pid" 2>/dev/null || { smbd_pid=""; return 1; }
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

declare -A password
for user in "$teacher" "$pupil_a" "$pupil_b"; do
  password[$user]="pw-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
done

port=""
for _ in $(seq 20); do
  candidate=$((20000 + $(od -An -N2 -tu2 /dev/urandom | tr -d ' ') % 40000))
  port_free "$candidate" || continue
  if start_smbd "$candidate"; then port=$candidate; break; fi
  [ -n "$smbd_pid" ] && { kill "$smbd_pid"; wait "$smbd_pid" 2>/dev/null || true; smbd_pid=""; }
done
[ -n "$port" ] || { echo "FAIL: smbd did not start"; cat "$work/log/smbd.out" 2>/dev/null; exit 1; }
for user in "$teacher" "$pupil_a" "$pupil_b"; do
  printf '%s\n%s\n' "${password[$user]}" "${password[$user]}" |
    smbpasswd -c "$work/smb.conf" -s -a "$user" >/dev/null
done
printf '[global]\n   client min protocol = SMB2\n' >"$work/client.conf"
echo "smbd $smbd_pid on 127.0.0.1:$port, share $root/сеть"

# Runs smbclient commands as a user in the share; prints what it says.
smb() {
  local user=$1
  shift
  smbclient -s "$work/client.conf" "//127.0.0.1/сеть" -p "$port" -U "$user%${password[$user]}" \
    -c "$*" 2>&1 || true
}

failures=0
claim() {  # claim "what" expected(ok|denied) output
  local what=$1 expected=$2 output=$3
  local got=ok
  if grep -q 'NT_STATUS_ACCESS_DENIED\|NT_STATUS_OBJECT_NAME_NOT_FOUND\|NT_STATUS_CANNOT_DELETE' <<<"$output"; then
    got=denied
  elif grep -q 'NT_STATUS_' <<<"$output"; then
    got="error: $(grep -o 'NT_STATUS_[A-Z_]*' <<<"$output" | head -n 1)"
  fi
  if [ "$got" = "$expected" ]; then
    echo "PASS $what"
  else
    echo "FAIL $what: expected $expected, got $got"
    sed 's/^/    /' <<<"$output"
    failures=$((failures + 1))
  fi
}
check() {  # check "what" command...
  local what=$1
  shift
  if "$@"; then echo "PASS $what"; else echo "FAIL $what"; failures=$((failures + 1)); fi
}

class="$root/сеть/7кл"
printf 'Вопрос\r\nВаша оценка - 3\r\n' >"$work/first.txt"
printf 'Ваша оценка - 5\r\n' >"$work/second.txt"
printf 'чужой\r\n' >"$work/foreign.txt"
cd "$work"

# A pupil's save, as the program makes it: a temporary file, renamed over the result.
claim "pupil A saves a new result (temporary file renamed to a new name)" ok \
  "$(smb "$pupil_a" 'cd 7кл; put first.txt .schooltest-1.tmp; rename .schooltest-1.tmp Иванов.txt')"
check "the new file is A's, in the teacher's group, mode 0640" \
  test "$(stat -c '%U %G %a' "$class/Иванов.txt" 2>/dev/null)" = "$pupil_a $teacher 640"
claim "pupil A replaces the own result (rename over it)" ok \
  "$(smb "$pupil_a" 'cd 7кл; put second.txt .schooltest-2.tmp; rename .schooltest-2.tmp Иванов.txt -f')"
check "the replaced file holds the new result, still A's and 0640" \
  test "$(cat "$class/Иванов.txt")|$(stat -c '%U %G %a' "$class/Иванов.txt")" = \
  "$(cat second.txt)|$pupil_a $teacher 640"
claim "pupil A overwrites the own result in place" ok \
  "$(smb "$pupil_a" 'cd 7кл; put first.txt Иванов.txt')"
claim "pupil A reads the own result" ok "$(smb "$pupil_a" 'cd 7кл; get Иванов.txt a-own.txt')"
claim "pupil B saves a result of their own" ok \
  "$(smb "$pupil_b" 'cd 7кл; put second.txt .schooltest-3.tmp; rename .schooltest-3.tmp Петров.txt')"

claim "pupil B cannot list the class folder" denied "$(smb "$pupil_b" 'cd 7кл; ls')"
claim "pupil B cannot read A's result" denied "$(smb "$pupil_b" 'cd 7кл; get Иванов.txt b-got.txt')"
check "nothing of A's result reached B" test ! -s b-got.txt
claim "pupil B cannot overwrite A's result" denied "$(smb "$pupil_b" 'cd 7кл; put foreign.txt Иванов.txt')"
claim "pupil B cannot rename a file over A's result" denied \
  "$(smb "$pupil_b" 'cd 7кл; put foreign.txt .schooltest-4.tmp; rename .schooltest-4.tmp Иванов.txt -f')"
# "wdel" deletes by name, as a client that knows the name does ("del" lists the folder first).
claim "pupil B removes the own temporary file" ok "$(smb "$pupil_b" 'cd 7кл; wdel 0 .schooltest-4.tmp')"
claim "pupil B cannot delete A's result" denied "$(smb "$pupil_b" 'cd 7кл; wdel 0 Иванов.txt')"
claim "pupil B cannot rename A's result away" denied \
  "$(smb "$pupil_b" 'cd 7кл; rename Иванов.txt moved.txt')"
check "A's result is whole and A's after all of B's attempts" \
  test "$(cat "$class/Иванов.txt")|$(stat -c '%U' "$class/Иванов.txt")" = "$(cat first.txt)|$pupil_a"
claim "pupil B cannot create a file in сеть" denied "$(smb "$pupil_b" 'put foreign.txt 9кл')"
claim "pupil B cannot create a folder in сеть" denied "$(smb "$pupil_b" 'mkdir 9кл')"
claim "pupil B cannot rename a class folder" denied "$(smb "$pupil_b" 'rename 7кл 9кл')"
check "сеть holds only the class folders" test "$(ls -A "$root/сеть" | sort | tr '\n' ' ')" = "7кл 8кл "

listing="$(smb "$teacher" 'cd 7кл; ls')"
claim "the teacher lists the class folder" ok "$listing"
check "the teacher's listing shows both results and no temporary file" \
  bash -c 'grep -q "Иванов.txt" <<<"$1" && grep -q "Петров.txt" <<<"$1" && ! grep -q schooltest <<<"$1"' _ "$listing"
claim "the teacher reads every result" ok \
  "$(smb "$teacher" 'cd 7кл; get Иванов.txt t-a.txt; get Петров.txt t-b.txt')"
check "the teacher's copies are the results" \
  bash -c 'cmp -s t-a.txt first.txt && cmp -s t-b.txt second.txt'

if [ "$failures" -ne 0 ]; then
  echo "FAIL: $failures of the README's Samba rules do not hold"
  exit 1
fi
echo "PASS: every rule of the README's Samba setup holds"
