#!/usr/bin/env bash
# The admin guide's Samba setup against a real smbd: the folder commands and the [сеть] share are taken
# from docs/admin.md as they stand, a private smbd serves them on 127.0.0.1 and a free port, and
# smbclient checks every rule the admin guide gives, as a teacher and two pupils of their own.
# With the administrator's tool schooltest-accounts, it also makes the accounts of a class with
# it, saves a result as each of them, removes them and checks that they can no longer log in.
#   samba-check.sh docs/admin.md [SCHOOLTEST_ACCOUNTS]
# Exits 77 (skipped) when smbd or smbclient is missing or when not run as root (the check needs
# real users and Samba passwords; it makes throw-away ones and removes them at the end).
set -euo pipefail
readme="$(realpath "${1:?usage: samba-check.sh docs/admin.md [SCHOOLTEST_ACCOUNTS]}")"
accounts_tool="${2:+$(realpath "$2")}"

if ! command -v smbd >/dev/null || ! command -v smbclient >/dev/null; then
  echo "SKIP: smbd or smbclient is not installed (Debian packages samba, smbclient)"
  exit 77
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the Samba check makes throw-away users and must run as root"
  exit 77
fi

source "$(dirname "$0")/smbd-lib.sh"
smbd_start_on_free_port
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

# The task files' share: guests read, only the teacher writes.
tests_smb() {  # tests_smb USER|guest COMMANDS
  local who=(-U "$1%${password[$1]:-}")
  [ "$1" = guest ] && who=(-N)
  smbclient -s "$work/client.conf" "//127.0.0.1/tests" -p "$port" "${who[@]}" -c "$2" 2>&1 || true
}
printf 'Вопрос?\r\nДа\r\nНет\r\nНе знаю\r\nМожет быть\r\n\r\n' >task.txt
claim "the teacher writes a task file into tests" ok "$(tests_smb "$teacher" 'put task.txt урок.txt')"
check "the task file is the teacher's, readable by everybody" \
  test "$(stat -c '%U %a' "$root/tests/урок.txt" 2>/dev/null)" = "$teacher 644"
claim "a guest lists tests" ok "$(tests_smb guest 'ls')"
claim "a guest reads the task file" ok "$(tests_smb guest 'get урок.txt guest-task.txt')"
check "the guest's copy is the task file" cmp -s guest-task.txt task.txt
claim "a guest cannot write into tests" denied "$(tests_smb guest 'put foreign.txt чужое.txt')"
claim "a guest cannot replace the task file" denied "$(tests_smb guest 'put foreign.txt урок.txt')"
claim "pupil A reads the task file under their account" ok "$(tests_smb "$pupil_a" 'get урок.txt a-task.txt')"
claim "pupil A cannot write into tests" denied "$(tests_smb "$pupil_a" 'put foreign.txt чужое.txt')"
claim "pupil A cannot delete the task file" denied "$(tests_smb "$pupil_a" 'wdel 0 урок.txt')"
check "tests holds only the teacher's task file" test "$(ls -A "$root/tests")" = "урок.txt"
check "the task file is whole after every attempt" cmp -s "$root/tests/урок.txt" task.txt

# The accounts of a class, made by the administrator's tool from a list of names.
if [ -n "$accounts_tool" ]; then
  class_name="тест$suffix"
  accounts=("$accounts_tool" --config "$work/smb.conf")
  remove_class_accounts() { "${accounts[@]}" remove "$class_name" >/dev/null 2>&1 || true; }
  cleanup_hooks+=(remove_class_accounts)
  printf 'Сидоров Иван\r\n\r\n  Иванова   Мария \nСидоров Иван' >class.txt
  sheet="$("${accounts[@]}" add "$class_name" class.txt 2>&1)" || { echo "$sheet"; }
  mapfile -t made < <(awk '/вход:/ { print $(NF - 2) " " $NF }' <<<"$sheet")
  check "the tool makes one account a name, a duplicate name too" test "${#made[@]}" -eq 3
  check "the sheet names each pupil as written" \
    bash -c 'grep -c "^Сидоров Иван  .*вход:" <<<"$1" | grep -qx 2 && grep -q "^Иванова Мария  .*вход:" <<<"$1"' _ "$sheet"
  check "the accounts' names and passwords all differ" \
    test "$(printf '%s\n' "${made[@]}" | cut -d' ' -f1 | sort -u | wc -l)$(printf '%s\n' "${made[@]}" | cut -d' ' -f2 | sort -u | wc -l)" = 33
  check "list shows the class's three accounts" \
    test "$("${accounts[@]}" list "$class_name" | wc -l)" -eq 3
  n=0
  for entry in "${made[@]}"; do
    login=${entry% *} secret=${entry#* }
    n=$((n + 1))
    output="$(smbclient -s "$work/client.conf" "//127.0.0.1/сеть" -p "$port" -U "$login%$secret" \
      -c "cd 7кл; put first.txt .schooltest-a$n.tmp; rename .schooltest-a$n.tmp Ученик$n.txt" 2>&1 || true)"
    claim "a pupil made by the tool ($login) saves a result" ok "$output"
    check "the result is $login's" test "$(stat -c %U "$class/Ученик$n.txt" 2>/dev/null)" = "$login"
  done
  removed="$("${accounts[@]}" remove "$class_name" 2>&1)" || echo "$removed"
  login=${made[0]% *} secret=${made[0]#* }
  output="$(smbclient -s "$work/client.conf" "//127.0.0.1/сеть" -p "$port" -U "$login%$secret" -c 'cd 7кл; put first.txt late.txt' 2>&1 || true)"
  check "a removed pupil can no longer log in" grep -q 'NT_STATUS_LOGON_FAILURE' <<<"$output"
  check "the removed accounts and their group are gone from the system" \
    bash -c '! getent passwd "$1" >/dev/null && ! getent group "schooltest-test$2" >/dev/null' _ "$login" "$suffix"
  claim "the teacher, an account the tool did not make, still logs in" ok "$(smb "$teacher" 'cd 7кл; ls')"
fi

if [ "$failures" -ne 0 ]; then
  echo "FAIL: $failures of the admin guide's Samba rules do not hold"
  exit 1
fi
echo "PASS: every rule of the admin guide's Samba setup holds"
