#!/usr/bin/env bash
# schooltest-convert on real files: every format out of a task and back to the same bytes, the
# traps with their lines and status 1, unreadable and unwritable files with status 2, "-" for
# standard input and output, variants with the same seed the same, and the paper copy's text
# through pdftotext. No display needed.
#   convert-command.sh SCHOOLTEST_CONVERT
set -uo pipefail
convert="$1"
work="$(mktemp -d)"
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cd "$work"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

out="$("$convert" --help)"; rc=$?
[ $rc -eq 0 ] && grep -q '^Использование:' <<<"$out" && grep -q 'Код выхода: 0' <<<"$out" ||
  fail "--help: $rc $out"
out="$("$convert" --version)"; rc=$?
[ $rc -eq 0 ] && grep -Eqx 'schooltest-convert [0-9]+\.[0-9]+\.[0-9]+([+~][0-9A-Za-z.]+)?' <<<"$out" ||
  fail "--version: $rc $out"

# A bitmap of 2 × 1 pixels, made here byte by byte.
mkdir Рисунки
printf 'BM\x3e\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x02\x00\x00\x00\x01\x00\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00\x08\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xff\xff\xff\xff\x00\x00' >Рисунки/флаг.bmp

# A task in code page 1251, as the editor saves it.
printf 'Столица России?\r\nМосква\r\nКиев\r\nМинск\r\nРига\r\nРисунки/флаг.bmp\r\n2 + 2 = ?\r\n4\r\n5\r\n3\r\n22\r\n\r\nЧто такое {x} = 1: ~ #?\r\nA && B\r\n"кавычки"; ;\r\n<b>нет</b>\r\n=СУММ(A1)\r\n\r\n' |
  iconv -f UTF-8 -t CP1251 >task.txt

for ext in aiken gift xml csv; do
  mkdir -p "back-$ext"
  "$convert" task.txt "quiz.$ext" 2>"err-$ext"; rc=$?
  [ $rc -eq 0 ] || fail "task to $ext: status $rc $(cat "err-$ext")"
  "$convert" "quiz.$ext" "back-$ext/task.txt" 2>>"err-$ext"; rc=$?
  [ $rc -eq 0 ] || fail "$ext to task: status $rc $(cat "err-$ext")"
  if [ "$ext" = xml ]; then
    cmp -s task.txt "back-$ext/task.txt" || fail "$ext: not the same task"
    cmp -s Рисунки/флаг.bmp "back-$ext/Рисунки/флаг.bmp" || fail "xml: the picture did not come back"
  else
    # Aiken, GIFT and CSV keep the picture's name only in CSV; the others say they drop it.
    if [ "$ext" = csv ]; then
      cmp -s task.txt "back-$ext/task.txt" || fail "$ext: not the same task"
    else
      grep -qx "task.txt:6: предупреждение: Вопрос 1: рисунок «Рисунки/флаг.bmp» в формат .* не переносится.*" "err-$ext" ||
        fail "$ext: no warning for the picture: $(cat "err-$ext")"
      iconv -f CP1251 -t UTF-8 "back-$ext/task.txt" | sed -n 6p | grep -qx $'\r' ||
        fail "$ext: picture line"
    fi
  fi
done
grep -q 'base64' quiz.xml || fail "xml: no embedded picture"

# Standard input and output: "-" is a task file unless -f or -t says otherwise.
"$convert" -t gift task.txt - 2>/dev/null | "$convert" -f gift - - >piped.txt; rc=$?
[ $rc -eq 0 ] || fail "pipe: status $rc"
[ "$(sed -n 7,18p piped.txt)" = "$(sed -n 7,18p task.txt)" ] || fail "pipe: other questions"
"$convert" -f aiken - aiken.txt <<<"" || fail "empty Aiken"
# Standard output that cannot be written is a failure, not a task written.
if [ -w /dev/full ]; then
  "$convert" -t gift task.txt - >/dev/full 2>err; rc=$?
  [ $rc -eq 2 ] && grep -q 'не удалось записать стандартный вывод' err || fail "full output: $rc $(cat err)"
fi

# The traps: a GIFT question with four right answers, an Aiken file with five options, each
# named with its line and left out, status 1; the other questions still come over.
printf '// тест\n::1:: Чётные? {=2 =4 =6 =8 ~3 ~5}\n\n::2:: Q {=a ~b ~c ~d}\n' >traps.gift
"$convert" traps.gift traps.txt 2>err; rc=$?
[ $rc -eq 1 ] || fail "four right answers: status $rc"
grep -q '^traps.gift:2: ошибка: Вопрос 1: у вопроса 4 правильных ответа' err || fail "gift trap: $(cat err)"
[ "$(tr -d '\r' <traps.txt)" = "$(printf 'Q\na\nb\nc\nd\n')" ] || fail "gift trap: $(cat traps.txt)"
printf 'Q1\nA. 1\nB. 2\nC. 3\nD. 4\nE. 5\nANSWER: B\n' >five.txt
"$convert" -f aiken five.txt five-task.txt 2>err; rc=$?
[ $rc -eq 1 ] && grep -q '^five.txt:1: ошибка: Вопрос 1: 5 вариантов ответа' err || fail "five options: $rc $(cat err)"

# A spreadsheet's CSV in code page 1251 with commas; -e 1251 leaves out a letter it cannot write.
printf 'Вопрос,Правильный,Неверный,Неверный,Неверный\r\nСтолица?,Москва,Киев,Минск,Рига\r\n' |
  iconv -f UTF-8 -t CP1251 >sheet.csv
"$convert" -e 1251 sheet.csv sheet.txt 2>err; rc=$?
[ $rc -eq 0 ] || fail "cp1251 csv: $rc $(cat err)"
[ "$(iconv -f CP1251 -t UTF-8 sheet.txt | tr -d '\r')" = "$(printf 'Столица?\nМосква\nКиев\nМинск\nРига\n')" ] ||
  fail "cp1251 csv: $(cat sheet.txt)"
printf 'Фунт?;£;$;€;¥\r\n' >pound.csv
"$convert" -e 1251 pound.csv pound.txt 2>err; rc=$?
[ $rc -eq 1 ] && grep -q '^pound.csv:1: ошибка: .*«£».*Windows-1251' err || fail "-e 1251: $rc $(cat err)"

# Files that cannot be read or written: status 2.
"$convert" missing.gift out.txt 2>err; rc=$?
[ $rc -eq 2 ] && grep -q '^missing.gift: не удалось прочитать файл: File not found.' err || fail "missing: $rc $(cat err)"
"$convert" task.txt no/such/folder.gift 2>err; rc=$?
[ $rc -eq 2 ] || fail "unwritable: $rc $(cat err)"
"$convert" task.txt out.doc 2>err; rc=$?
[ $rc -eq 2 ] && grep -q 'укажите его после -t' err || fail "unknown format: $rc $(cat err)"
"$convert" task.txt 2>err; rc=$?
[ $rc -eq 2 ] || fail "one file: $rc"

# Variants: the same seed, the same files; another seed, others; pictures with them.
mkdir v1 v2 v3
"$convert" --variants 3 --questions 2 --seed 42 task.txt v1/в >/dev/null || fail "variants"
"$convert" --variants 3 --questions 2 --seed 42 task.txt v2/в >/dev/null || fail "variants again"
"$convert" --variants 3 --questions 2 --seed 43 task.txt v3/в >/dev/null || fail "variants, other seed"
for v in 1 2 3; do cmp -s "v1/в-$v.txt" "v2/в-$v.txt" || fail "seed 42 twice: variant $v differs"; done
! cat v1/в-*.txt | cmp -s - <(cat v3/в-*.txt) || fail "seeds 42 and 43 give the same variants"
cmp -s Рисунки/флаг.bmp v1/Рисунки/флаг.bmp || fail "variants: the picture did not go with them"
"$convert" --variants 2 --questions 4 task.txt v1/x 2>err; rc=$?
[ $rc -eq 1 ] && grep -q 'В задании 3 вопроса, а в варианте их должно быть 4' err || fail "too many: $rc $(cat err)"

# The paper copy: the name and class box, each question with its answers lettered А–Г, and the
# key on a page of its own whose letters are where the correct answers stand.
"$convert" --seed 7 task.txt paper.pdf 2>err; rc=$?
[ $rc -eq 0 ] || fail "paper: $rc $(cat err)"
pages="$(pdfinfo paper.pdf | sed -n 's/^Pages: *//p')"
[ "$pages" -ge 2 ] || fail "paper: $pages pages"
questions="$(pdftotext -layout -f 1 -l $((pages - 1)) paper.pdf -)"
key="$(pdftotext -layout -f "$pages" -l "$pages" paper.pdf -)"
grep -q 'Фамилия, имя' <<<"$questions" && grep -q 'Класс' <<<"$questions" || fail "paper: no name box"
grep -q 'Ключ' <<<"$questions" && fail "paper: the key is on the pupils' pages"
grep -q 'Ключ: task' <<<"$key" || fail "paper: no key page: $key"
grep -q 'Москва' <<<"$key" && fail "paper: answers on the key page"
for letter in А Б В Г; do grep -q "^ *$letter) " <<<"$questions" || fail "paper: no answer $letter"; done
grep -q 'A & B' <<<"$questions" || fail "paper: the & of an answer"
correct=(Москва 4 'A & B')
for q in 1 2 3; do
  letter="$(grep -E "^ *[АБВГ]\) ${correct[$((q - 1))]}\$" <<<"$questions" | sed -E 's/^ *([АБВГ]).*/\1/' | head -1)"
  [ -n "$letter" ] || fail "paper: question $q's correct answer not found"
  grep -Eq "^ *$q +$letter *\$" <<<"$key" || fail "paper: key of question $q is not $letter: $key"
done
"$convert" --seed 7 task.txt paper2.pdf && [ "$(pdftotext paper2.pdf -)" = "$(pdftotext paper.pdf -)" ] ||
  fail "paper: the same seed gives another order"
echo ok
