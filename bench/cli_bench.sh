#!/usr/bin/env bash
# Times quillon-cli as a whole process against the floor (a bare C walk over the same database) and
# reports, median of five runs each right after the floor's, CPU time as a multiple of the floor and peak memory as a multiple of the
# input file. Usage: bench/cli_bench.sh [BUILD-DIR]   (build it first: scripts/setup.sh)
# Every run may take QUILLON_BENCH_LIMIT seconds (300): one that takes longer is killed, its figure is a
# "FAILED" line, the rest go on, and the script ends with status 1.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
cli=$build/cli/quillon-cli
limit=${QUILLON_BENCH_LIMIT:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The editor runs below end with changes unsaved: their recovery journals stay in here, not in the user's
# state folder, where the next Quillon would offer them.
export XDG_STATE_HOME=$work/state
# The meter and the floor are built from the sources beside this script, so that every build's binaries
# are measured against the same floor.
for tool in measure floor_walk; do
  "${CC:-cc}" -O3 -o "$work/$tool" "$here/bench/$tool.c"
done
measure=$work/measure
floor_walk=$work/floor_walk
failed=0
# A figure that could not be had: its line says why, and the script's status says that one did not.
fail() {
  printf '%-28s FAILED: %s\n' "$1" "$2"
  failed=1
}

"$build/bench/quillon-gen-files" "$work"
"$cli" dump "$work/zener.dan" > "$work/zener.json"
"$cli" dump "$work/codes.cod" > "$work/codes.json"
"$cli" dump "$work/colours.cod" > "$work/colours.json"
"$cli" dump "$work/prices.pl" > "$work/prices.json"

# Five runs of the command, each right after a run of the floor, so that both meet the machine in the same
# state (a shared machine's speed changes from one second to the next). Prints "median-seconds
# median-ratio-to-the-floor median-KiB".
# On a failure prints why and returns 1.
run_paired() {
  local t=() r=() m=() f s k out rc
  for _ in 1 2 3 4 5; do
    rc=0
    out=$("$measure" -t "$limit" /dev/null -- "$floor_walk" "$work/zener.dan" "$work/floor.dan" 18) || rc=$?
    [ "$rc" = 0 ] || { echo "the floor walk: status $rc"; return 1; }
    read -r f _ <<< "$out"
    rc=0
    out=$("$measure" -t "$limit" "$work/stdout" -- "$@") || rc=$?
    case $rc in
      0 | 1) [ -n "$out" ] || { echo "no figures"; return 1; } ;;  # 1: diff's "they differ", merge's conflicts
      124) echo "still running after $limit s, killed"; return 1 ;;
      *) echo "status $rc"; return 1 ;;
    esac
    read -r s k <<< "$out"
    t+=("$s"); m+=("$k"); r+=("$(awk -v s="$s" -v f="$f" 'BEGIN { print s / f }')")
  done
  med() { printf '%s\n' "$@" | sort -g | sed -n 3p; }
  echo "$(med "${t[@]}") $(med "${r[@]}") $(med "${m[@]}")"
}

size() { stat -c %s "$1"; }
"$floor_walk" "$work/zener.dan" "$work/floor.dan" 18
cmp -s "$work/zener.dan" "$work/floor.dan" || { echo "the floor walk did not copy the file" >&2; exit 1; }

printf '%-28s %9s %9s %10s %9s\n' "command" "cpu s" "x floor" "peak MiB" "x input"
report() {
  local name=$1 input=$2 res; shift 2
  res=$(run_paired "$@") || { fail "$name" "$res"; return 0; }
  read -r s ratio k <<< "$res"
  awk -v n="$name" -v s="$s" -v x="$ratio" -v k="$k" -v b="$(size "$input")" \
    'BEGIN { printf "%-28s %9.3f %9.2f %10.1f %9.2f\n", n, s, x, k / 1024, k * 1024 / b }'
}
report "floor (C walk)" "$work/zener.dan" "$floor_walk" "$work/zener.dan" "$work/floor.dan" 18
# Under the walk, the bytes alone: read and written once.
report "floor (read + write)" "$work/zener.dan" "$floor_walk" --copy "$work/zener.dan" "$work/floor.dan"
report "convert zener.dan" "$work/zener.dan" "$cli" convert "$work/zener.dan" "$work/out.dan"
report "dump zener.dan" "$work/zener.dan" "$cli" dump "$work/zener.dan"
# Against two dumps' time, and the two files' size (the input column counts both).
cat "$work/zener.dan" "$work/zener-revised.dan" > "$work/both.dan"
report "diff zener 200k vs 200k" "$work/both.dan" "$cli" diff "$work/zener.dan" "$work/zener-revised.dan"
report "check zener.dan" "$work/zener.dan" "$cli" check "$work/zener.dan"
# A second revision of zener.dan that changed other records (1% of the analogs, 100 renamed), merged with
# the first against their ancestor; the input column counts one file.
awk '/"analog":/ { if (n++ % 100 == 25) sub(/",$/, "T\","); } /"typeName":/ { if (m++ % 2000 == 1000) sub(/",$/, "-T\","); } { print }' \
  "$work/zener.json" > "$work/theirs.json"
"$cli" import "$work/theirs.json" "$work/zener-theirs.dan"
report "merge zener 3 x 200k" "$work/zener.dan" \
  "$cli" merge "$work/zener.dan" "$work/zener-revised.dan" "$work/zener-theirs.dan" -o "$work/out.dan"
report "import zener.json" "$work/zener.json" "$cli" import "$work/zener.json" "$work/out.dan"
report "convert codes.cod" "$work/codes.cod" "$cli" convert "$work/codes.cod" "$work/out.cod"
report "dump codes.cod" "$work/codes.cod" "$cli" dump "$work/codes.cod"
report "import codes.json" "$work/codes.json" "$cli" import "$work/codes.json" "$work/out.cod"
report "convert prices.pl" "$work/prices.pl" "$cli" convert "$work/prices.pl" "$work/out.pl"
report "dump prices.pl" "$work/prices.pl" "$cli" dump "$work/prices.pl"
report "import prices.json" "$work/prices.json" "$cli" import "$work/prices.json" "$work/out.pl"

# The other kinds' files: the floor walks zener records only, so theirs is the zener floor's speed per byte
# of the database (for import too, whose input is the JSON).
scaled_report() {
  local name=$1 input=$2 database=$3 res; shift 3
  res=$(run_paired "$@") || { fail "$name" "$res"; return 0; }
  read -r s ratio k <<< "$res"
  awk -v n="$name" -v s="$s" -v x="$ratio" -v fb="$(size "$work/zener.dan")" -v k="$k" -v b="$(size "$input")" \
    -v db="$(size "$database")" \
    'BEGIN { printf "%-28s %9.3f %9.2f %10.1f %9.2f\n", n, s, x / (db / fb), k / 1024, k * 1024 / b }'
}
for kind in tranz ms arduino; do
  "$cli" dump "$work/$kind.dan" > "$work/$kind.json"
  d=$work/$kind.dan
  scaled_report "convert $kind.dan" "$d" "$d" "$cli" convert "$d" "$work/out.dan"
  scaled_report "dump $kind.dan" "$d" "$d" "$cli" dump "$d"
  scaled_report "import $kind.json" "$work/$kind.json" "$d" "$cli" import "$work/$kind.json" "$work/out.dan"
done
# CSV: every element exported, that table read into a new database (removed before each run, as
# import-csv adds to an existing one), and read again as an update of the database it came from (a copy
# of it made before each run; every row matched, nothing changed)
for kind in zener tranz ms arduino; do
  d=$work/$kind.dan
  sig=$("$cli" info "$d" | sed -n 's/^kind: .*(\(.*\))$/\1/p')
  "$cli" export "$d" --csv > "$work/$kind.csv"
  scaled_report "export --csv $kind.dan" "$d" "$d" "$cli" export "$d" --csv
  scaled_report "import-csv $kind.csv" "$work/$kind.csv" "$d" \
    sh -c 'rm -f "$0"; exec "$1" import-csv "$2" "$0" --kind "$3"' "$work/new.dan" "$cli" "$work/$kind.csv" "$sig"
  scaled_report "import-csv --update $kind" "$work/$kind.csv" "$d" \
    sh -c 'cp "$3" "$0"; exec "$1" import-csv --update "$2" "$0"' "$work/new.dan" "$cli" "$work/$kind.csv" "$d"
done
# Books: every zener element written as a book, and that book read into a new database (against the same
# floor as their CSV twins above).
d=$work/zener.dan
sig=$("$cli" info "$d" | sed -n 's/^kind: .*(\(.*\))$/\1/p')
"$cli" export "$d" --xlsx "$work/zener.xlsx"
scaled_report "export --xlsx zener.dan" "$d" "$d" "$cli" export "$d" --xlsx "$work/out.xlsx"
scaled_report "import-csv zener.xlsx" "$work/zener.xlsx" "$d" \
  sh -c 'rm -f "$0"; exec "$1" import-csv "$2" "$0" --kind "$3"' "$work/new.dan" "$cli" "$work/zener.xlsx" "$sig"
# Colour codes whose texts are Cyrillic, so that every band passes through the code page conversion.
c=$work/colours.cod
scaled_report "convert colours.cod" "$c" "$c" "$cli" convert "$c" "$work/out.cod"
scaled_report "dump colours.cod" "$c" "$c" "$cli" dump "$c"
scaled_report "import colours.json" "$work/colours.json" "$c" "$cli" import "$work/colours.json" "$work/out.cod"

# The editor: from the program's start to the element list filled, then OK of an Add to the list grown,
# Да of a Delete to the list shrunk, and Сохранить. Memory is what is resident once the list is filled:
# beyond what an editor on a one-element file holds, and in all, each as a multiple of the file.
# Every run has a state folder of its own: a journal left by one (they end with changes unsaved) would
# make the next ask whether to recover it, and wait for an answer.
open_bench=$build/bench/quillon-open-bench
# editor OUT ARG...: quillon-open-bench ARG... with its figures in OUT; on a failure prints why, returns 1.
editor() {
  local out=$1 rc=0; shift
  XDG_STATE_HOME=$(mktemp -d "$work/state.XXXXXX") timeout -k 5 "$limit" "$open_bench" "$@" > "$out" 2> /dev/null || rc=$?
  case $rc in
    0) ;;
    124 | 137) echo "still running after $limit s, killed"; return 1 ;;
    *) echo "status $rc"; return 1 ;;
  esac
}
# The same on a display (Xvfb) with the accessibility bridge always on and a session bus of its own.
bridged() {
  local out=$1 rc=0; shift
  XDG_STATE_HOME=$(mktemp -d "$work/state.XXXXXX") QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    timeout -k 5 "$((limit + 60))" xvfb-run -a -s "-screen 0 1280x1024x24" \
    dbus-run-session -- timeout -k 5 "$limit" "$open_bench" "$@" > "$out" 2> /dev/null || rc=$?
  case $rc in
    0) ;;
    124 | 137) echo "still running after $limit s, killed"; return 1 ;;
    *) echo "status $rc"; return 1 ;;
  esac
}
if [ -x "$open_bench" ]; then
  export QT_QPA_PLATFORM=offscreen
  "$cli" convert "$here/fuzz/corpus/dan/new.dan" "$work/one.dan" > /dev/null
  base_k=0
  if why=$(editor "$work/open.txt" "$work/one.dan"); then
    base_k=$(awk '/^open/ { print $6 }' "$work/open.txt")
  else
    fail "editor on one.dan" "$why"
  fi
  median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }
  printf '\n%-16s %9s %9s %9s %9s %12s %12s\n' "editor" "open s" "add ms" "delete ms" "save ms" "memory x file" "in all x file"
  for kind in zener tranz ms arduino; do
    o=() a=() d=() w=() m=() why=
    for _ in 1 2 3; do
      why=$(editor "$work/open.txt" "$work/$kind.dan") || break
      o+=("$(awk '/^open/ { print $2 }' "$work/open.txt")"); m+=("$(awk '/^open/ { print $6 }' "$work/open.txt")")
      why=$(editor "$work/edits.txt" "$work/$kind.dan" --edits) || break
      a+=("$(awk '/^add/ { print $2 }' "$work/edits.txt")")
      d+=("$(awk '/^delete/ { print $2 }' "$work/edits.txt")")
      w+=("$(awk '/^save/ { print $2 }' "$work/edits.txt")")
    done
    if [ -n "$why" ]; then fail "$kind.dan" "$why"; continue; fi
    awk -v n="$kind.dan" -v o="$(median "${o[@]}")" -v a="$(median "${a[@]}")" -v d="$(median "${d[@]}")" \
      -v w="$(median "${w[@]}")" -v k="$(median "${m[@]}")" -v base="$base_k" -v b="$(size "$work/$kind.dan")" \
      'BEGIN { printf "%-16s %9.3f %9.1f %9.1f %9.1f %12.2f %12.2f\n", n, o, a, d, w, (k - base) * 1024 / b, k * 1024 / b }'
  done
fi

# The table of one family of 200 000 elements (41 columns): "Таблица" to its rows shown and the memory it
# adds to the editor's, a sort by a number column, a filter (Enter in its box, to its rows kept).
if [ -x "$open_bench" ]; then
  printf '\n%-16s %9s %12s %9s %9s\n' "table" "open ms" "memory x" "sort ms" "filter ms"
  if why=$(editor "$work/table.txt" "$work/tranz-bt.dan" --table); then
    awk '/^table/ { o = $2; m = substr($13, 2, length($13) - 2) } /^sort/ { s = $2 } /^filter/ { f = $2 }
         END { printf "%-16s %9.1f %12s %9.1f %9.1f\n", "tranz-bt.dan", o, m, s, f }' "$work/table.txt"
  else
    fail "tranz-bt.dan" "$why"
  fi
fi

# Undo and redo of a paste of 100 000 rows into that table, offscreen and then on a display (Xvfb) with the
# accessibility bridge always on and a listener registered as a screen reader registers: each change must
# reach the views as one reset or one range, or the bridge tells it row by row.
if [ -x "$open_bench" ]; then
  printf '\n%-22s %9s %9s %9s\n' "paste of 100 000 rows" "paste ms" "undo ms" "redo ms"
  row() { awk -v n="$1" '/^paste/ { p = $2 } /^undo/ { u = $2 } /^redo/ { r = $2 }
                         END { printf "%-22s %9.1f %9.1f %9.1f\n", n, p, u, r }' "$2"; }
  if why=$(editor "$work/undo.txt" "$work/tranz-bt.dan" --undo-paste 100000); then
    row "offscreen" "$work/undo.txt"
  else
    fail "offscreen" "$why"
  fi
  if command -v xvfb-run > /dev/null && command -v dbus-run-session > /dev/null; then
    if why=$(bridged "$work/undo-a11y.txt" "$work/tranz-bt.dan" --undo-paste 100000 --listen); then
      row "accessibility bridge" "$work/undo-a11y.txt"
    else
      fail "accessibility bridge" "$why"
    fi
  fi
fi
exit "$failed"
