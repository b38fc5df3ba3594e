#!/usr/bin/env bash
# schooltest-check on real files: one finding a line, the summary, the exit statuses, --help,
# and no display needed.
#   check-command.sh SCHOOLTEST_CHECK NETWORK_ROOT
set -uo pipefail
check="$1"
network_root="$2"
work="$(mktemp -d)"
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# A clean task: nothing but the summary, status 0.
printf 'Q1\r\nA\r\nB\r\nC\r\nD\r\n\r\nQ2\r\nA\r\nB\r\nC\r\nD\r\n\r\n' >clean.txt
out="$("$check" clean.txt)"; rc=$?
[ $rc -eq 0 ] || fail "clean task: status $rc"
[ "$out" = "clean.txt: 2 вопроса, кодировка Windows-1251; 0 ошибок, 0 предупреждений" ] ||
  fail "clean task: $out"

# An empty line too many and an "&": one error, one warning, status 1.
printf 'Q1\r\nA\r\nB&C\r\nC\r\nD\r\n\r\n\r\n' >traps.txt
out="$("$check" traps.txt)"; rc=$?
[ $rc -eq 1 ] || fail "traps: status $rc"
expected="traps.txt:3: предупреждение: Вопрос 1, неверный ответ 1: знак «&» на кнопке не виден, а знак «C» после него будет подчёркнут (и Alt+C нажмёт эту кнопку). Чтобы на кнопке был знак «&», напишите «&&».
traps.txt:7: ошибка: Вопрос 2: в конце файла лишние пустые строки (1). Программа сделает из них вопрос без текста и с пустыми ответами и засчитает его в оценку. Удалите пустые строки в конце файла.
traps.txt: 2 вопроса, кодировка Windows-1251; 1 ошибка, 1 предупреждение"
[ "$out" = "$expected" ] || fail "traps: $out"

# A later question's network picture is looked up under the network root the program is built
# with, as the pupil's program looks it up.
printf 'Q1\r\nA\r\nB\r\nC\r\nD\r\n\r\nQ2\r\nA\r\nB\r\nC\r\nD\r\n\\\\teacher\\pics\\x.bmp\r\n' >net.txt
out="$("$check" net.txt)"
grep -q "^net.txt:12: ошибка: Вопрос 2, рисунок .*: файла нет: $network_root/teacher/pics/x\.bmp\. " <<<"$out" ||
  fail "network picture: $out"

# A warning alone leaves status 0.
printf 'Q1\r\nA\r\nB&C\r\nC\r\nD\r\n\r\n' >warning.txt
"$check" warning.txt >/dev/null; rc=$?
[ $rc -eq 0 ] || fail "warning only: status $rc"

# Files that cannot be read: status 2, after the others are checked.
mkdir folder.txt
mkfifo fifo.txt
out="$(timeout 20 "$check" clean.txt missing.txt folder.txt fifo.txt)"; rc=$?
[ $rc -eq 2 ] || fail "unreadable files: status $rc"
grep -qx "missing.txt: не удалось прочитать файл: такого файла нет." <<<"$out" ||
  fail "missing file: $out"
grep -qx "folder.txt: не удалось прочитать файл: это папка, а не файл." <<<"$out" ||
  fail "folder: $out"
grep -qx "fifo.txt: не удалось прочитать файл: это не обычный файл." <<<"$out" ||
  fail "FIFO: $out"
grep -q "^clean.txt: 2 вопроса" <<<"$out" || fail "the readable file was not checked: $out"
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  cp clean.txt locked.txt && chmod 0 locked.txt && chmod 0755 "$work"
  out="$(setpriv --reuid=65534 --regid=65534 --clear-groups "$check" locked.txt)"; rc=$?
elif [ "$(id -u)" != 0 ]; then
  cp clean.txt locked.txt && chmod 0 locked.txt
  out="$("$check" locked.txt)"; rc=$?
fi
if [ -e locked.txt ]; then
  [ $rc -eq 2 ] && [ "$out" = "locked.txt: не удалось прочитать файл: нет права его читать." ] ||
    fail "unreadable file: status $rc, $out"
fi

# Errors beat warnings, and an unreadable file beats both.
"$check" traps.txt warning.txt >/dev/null; rc=$?
[ $rc -eq 1 ] || fail "two files: status $rc"

# A name that would retitle and clear the terminal and forge a line reaches it escaped.
hostile=$'\e]0;owned\a\e[2J\e[Hclean.txt: 0 ошибок\r\x7f\xc2\x9b\xff.txt'
cp clean.txt "$hostile"
out="$("$check" "$hostile" missing$'\e[31m'.txt)"; rc=$?
[ $rc -eq 2 ] || fail "hostile names: status $rc"
LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' <<<"$out" && fail "a control byte reached the terminal: $out"
iconv -f UTF-8 -t UTF-8 <<<"$out" >/dev/null 2>&1 || fail "bytes that are not UTF-8 reached the terminal"
grep -qF '\x1b]0;owned\x07\x1b[2J\x1b[Hclean.txt: 0 ошибок\x0d\x7f\xc2\x9b\xff.txt: 2 вопроса' <<<"$out" ||
  fail "hostile name: $out"
grep -qxF 'missing\x1b[31m.txt: не удалось прочитать файл: такого файла нет.' <<<"$out" ||
  fail "hostile missing name: $out"

# Help in Russian, and a call without files.
out="$("$check" --help)"; rc=$?
[ $rc -eq 0 ] && grep -q "^Использование: schooltest-check ФАЙЛ…" <<<"$out" || fail "--help: $out"
"$check" 2>/dev/null; rc=$?
[ $rc -eq 2 ] || fail "no file: status $rc"
echo "PASS"
