#!/usr/bin/env bash
# A large table through LibreOffice Calc and back: zener.dan (200 000 elements) exported as an Excel book,
# that book opened and saved by Calc as ods and again as xlsx, and each of the three imported into a new
# database, which must hold the very records the CSV export gives back. Prints the CPU time and peak
# memory of each step of ours (Calc's steps: wall time) and the files' sizes.
# Usage: bench/libreoffice_bench.sh [BUILD-DIR]   (needs soffice; build quillon-cli and bench/ first)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
cli=$build/cli/quillon-cli
measure=$build/bench/measure
command -v soffice > /dev/null || { echo "soffice not found" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
"$build/bench/quillon-gen-files" "$work" > /dev/null
calc() { soffice -env:UserInstallation=file://$work/profile --headless "$@" > /dev/null 2>&1; }
size() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1048576 }'; }

printf '%-34s %9s %10s %9s\n' "step" "cpu s" "peak MiB" "out MiB"
ours() {  # ours NAME OUT COMMAND...
  local name=$1 out=$2; shift 2
  read -r s k < <("$measure" /dev/null -- "$@")
  awk -v n="$name" -v s="$s" -v k="$k" -v o="$(size "$out")" 'BEGIN { printf "%-34s %9.2f %10.1f %9s\n", n, s, k / 1024, o }'
}
theirs() {  # theirs NAME OUT COMMAND...
  local name=$1 out=$2 start end; shift 2
  start=$(date +%s.%N); "$@"; end=$(date +%s.%N)
  awk -v n="$name" -v s="$start" -v e="$end" -v o="$(size "$out")" 'BEGIN { printf "%-34s %9.2f %10s %9s\n", n, e - s, "(wall)", o }'
}
"$cli" export zener.dan --csv > zener.csv
"$cli" import-csv zener.csv from-csv.dan --kind SPECIFIC_DAN_STAB
ours "export --xlsx zener.dan" zener.xlsx "$cli" export zener.dan --xlsx zener.xlsx
theirs "Calc: xlsx -> ods" zener.xlsx calc --convert-to ods zener.xlsx
mkdir back
theirs "Calc: ods -> xlsx" zener.ods calc --convert-to xlsx --outdir back zener.ods
status=0
for f in zener.xlsx zener.ods back/zener.xlsx; do
  rm -f from-table.dan
  ours "import-csv $f" from-table.dan sh -c 'exec "$0" import-csv "$1" from-table.dan --kind SPECIFIC_DAN_STAB' "$cli" "$f"
  cmp -s from-table.dan from-csv.dan || { echo "  $f: NOT the records of the CSV export" >&2; status=1; }
done
exit $status
