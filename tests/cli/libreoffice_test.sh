#!/usr/bin/env bash
# Tables through LibreOffice Calc, when it is installed (exit 77, skipped, when it is not): a book that
# export --xlsx writes, opened and saved by Calc as ods and again as xlsx, imports to the very records the
# CSV export gives back, the values a spreadsheet likes to turn into numbers, dates or formulas included;
# and CSV for Excel, opened and saved back by Calc, runs no formula.
set -u
export LC_ALL=C  # lengths in bytes
cli=$1
# Calc itself, not just soffice: with Writer alone the conversions quietly write nothing.
soffice=$(command -v soffice) || { echo "soffice not found: skipped"; exit 77; }
[ -e "$(dirname "$(readlink -f "$soffice")")/libsclo.so" ] || { echo "LibreOffice Calc not found: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then :; else echo "FAIL: $name"; failures=$((failures + 1)); fi
}
# Calc in a profile of its own, so that no other run's is touched or waited for; a hung Calc is killed
# and its output shown.
calc() {
  timeout -k 10 120 "$soffice" "-env:UserInstallation=file://$work/profile" --headless "$@" > calc.log 2>&1
  local rc=$?
  [ $rc -eq 0 ] || { echo "Calc $* exited with $rc$( ((rc == 124)) && echo ' (timed out)')"; cat calc.log; }
}

str() { printf "\\x$(printf %02x ${#1})%s" "$1"; }
int() { printf "\\x$(printf %02x "$1")\\x00\\x00\\x00"; }
# Every byte value but the control characters, which Calc drops from a cell (CR, NUL and the rest; a tab
# too where it writes a book; only the line feed stays), as two texts of printf escapes.
low="" high=""
for ((b = 0; b < 128; b++)); do
  ((b >= 32)) && low+=$(printf '\\x%02x' $b)
  high+=$(printf '\\x%02x' $((b + 128)))
done
# Zener diodes each of whose 18 values is one awkward text (in Windows-1251).
values=(0805 1E5 12345678901234567890 +5 007 05 1e3 1.10 0.50 1/2 "=SUM(A1)" "@x" -1 "'=x" "''" " lead" "trail "
        '"quoted"' $'two\nlines' _x0041_ $'\xca\xe8\xf0\xe8\xeb\xeb\xe8\xf6\xe0 \xb8 \xb9')
{
  str TSR28; str SPECIFIC_DAN_STAB; int $((${#values[@]} + 3)); int 0
  for v in "${values[@]}"; do for _ in $(seq 18); do str "$v"; done; done
  for _ in $(seq 18); do printf '\x60'; printf "$low"; done
  for _ in $(seq 18); do printf '\x80'; printf "$high"; done
  str last; for _ in $(seq 17); do str x; done
} > awkward.dan
"$cli" info awkward.dan > /dev/null || { echo "FAIL: the test database"; exit 1; }

"$cli" export awkward.dan --csv > a.csv && "$cli" import-csv a.csv from-csv.dan --kind SPECIFIC_DAN_STAB
check "import-csv(export --csv) == the database" cmp -s from-csv.dan awkward.dan
"$cli" export awkward.dan --xlsx a.xlsx
calc --convert-to ods a.xlsx
mkdir back && calc --convert-to xlsx --outdir back a.ods
check "Calc wrote the ods" test -s a.ods
check "Calc wrote the book back" test -s back/a.xlsx
for f in a.xlsx a.ods back/a.xlsx; do
  rm -f from-book.dan
  "$cli" import-csv $f from-book.dan --kind SPECIFIC_DAN_STAB 2> err.txt || cat err.txt
  check "$f: the same records as through CSV" cmp -s from-book.dan awkward.dan
done
"$cli" dump from-book.dan > dump.json
for v in 0805 1E5 12345678901234567890 +5 007 '=SUM(A1)' '@x' -1 1/2; do
  check "$v survives" grep -qF "\"typeName\": \"$v\"" dump.json
done

# CSV for Excel through Calc (';', UTF-8, formulas evaluated as Calc's CSV import does by default): a
# value that looks like a formula stays that text.
"$cli" export awkward.dan --csv --excel > excel.csv
calc --infilter=CSV:59,34,76,1 --convert-to 'csv:Text - txt - csv (StarCalc):59,34,76,1' --outdir calc excel.csv
rm -f from-excel.dan && "$cli" import-csv calc/excel.csv from-excel.dan --kind SPECIFIC_DAN_STAB 2> err.txt || cat err.txt
"$cli" dump from-excel.dan > excel.json
for v in '=SUM(A1)' '+5' '@x' -1 "'=x" "''"; do
  check "CSV for Excel: $v comes back as it was" grep -qF "\"typeName\": \"$v\"" excel.json
done

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all LibreOffice checks passed"
