#!/usr/bin/env bash
# The benches time the work they name: every figure of quillon-bench and quillon-open-bench is above zero;
# quillon-bench's CPU times of work that grows with the file grow when the input is four times larger (the
# least of interleaved runs, so that a neighbour's load counts in neither size); the counts the editor's
# figures report (elements opened, rows kept by the filter, rows pasted and taken back) say the work was
# done before it was timed.
# Not timed itself: the inputs are small, and no figure is held to a limit.
# Usage: figures_test.sh QUILLON-BENCH QUILLON-GEN-FILES [QUILLON-OPEN-BENCH]
set -euo pipefail
bench=$1 gen=$2 open_bench=${3:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state
small=0.01 large=0.04
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A case's figure: its CPU time per iteration in nanoseconds, one "name ns" line per case; an error (a
# case that refused its own result) is a figure of -1.
# Its files go to this test's folder, not to another run's in /tmp.
figures() {
  QUILLON_BENCH_SCALE=$1 TMPDIR=$work "$bench" --benchmark_min_time=0.02 --benchmark_color=false 2> /dev/null |
    awk '/ERROR OCCURRED/ { print $1, -1; next }
         $2 ~ /^[0-9.e+-]+$/ && $4 ~ /^[0-9.e+-]+$/ {
           f = $5 == "s" ? 1e9 : $5 == "ms" ? 1e6 : $5 == "us" ? 1e3 : 1
           print $1, $4 * f }'
}
for round in 1 2 3; do
  for size in small large; do
    figures "${!size}" | sed "s/^/$size /" >> "$work/bench.txt" || fail "quillon-bench on the $size input"
  done
done
cases=$(awk '{ print $2 }' "$work/bench.txt" | sort -u)
[ "$(echo "$cases" | wc -l)" -ge 10 ] || fail "quillon-bench ran only: $cases"
# One change each (or one screenful): their cost is not meant to grow with the file.
one_step='AddWithDuplicateTestThenDelete|DeleteFirst|CellEditJournalled|ListRebuildAndScreenful'
for c in $cases; do
  # The least of the three rounds of each size: a round that met a busy neighbour only counts higher.
  read -r n s l bad < <(awk -v c="$c" '$2 == c { n++; if ($3 <= 0) bad++
                                                 if ($1 == "small") { if (!s || $3 < s) s = $3 } else if (!l || $3 < l) l = $3 }
                                       END { print n, s + 0, l + 0, bad + 0 }' "$work/bench.txt")
  [ "$n" = 6 ] || fail "$c: $n figures of 6"
  [ "$bad" = 0 ] || { fail "$c: a figure not above zero, or an error"; continue; }
  if ! [[ $c =~ ^BM_($one_step)$ ]]; then
    awk -v s="$s" -v l="$l" 'BEGIN { exit !(l > 1.5 * s) }' || fail "$c: $s ns on the small input, $l ns on the 4x one"
  fi
done

if [ -n "$open_bench" ]; then
  export QT_QPA_PLATFORM=offscreen
  for size in small large; do
    mkdir -p "$work/$size"
    QUILLON_BENCH_SCALE=${!size} "$gen" "$work/$size"
  done
  # run SIZE ARG...: the editor on that size's files, its figures added to the size's file.
  run() {
    local size=$1; shift
    XDG_STATE_HOME=$(mktemp -d "$work/state.XXXXXX") timeout -k 5 300 "$open_bench" "$@" 2> /dev/null |
      sed "s/^/$size /" >> "$work/open.txt" || fail "quillon-open-bench $* on the $size files"
  }
  elements() { awk -v s="$1" 'BEGIN { printf "%d", 200000 * s + 0.5 }'; }
  for round in 1 2; do
    for size in small large; do
      d=$work/$size
      run "$size" "$d/zener.dan" --edits
      run "$size" "$d/tranz-bt.dan" --table
      run "$size" "$d/tranz-bt.dan" --undo-paste "$(($(elements "${!size}") / 4))"
    done
  done
  for size in small large; do run "$size" "$work/$size/tranz-bt.dan" --walk; done
  # figure NAME: the sums of its figures on the small and the large files, and how many were not above zero.
  # Their wall times on files this small are mostly the window's and the machine's: what each did is told
  # by its counts below, not by comparing the sizes.
  figure() { awk -v f="$1" '$2 == f { n++; if ($3 <= 0) bad++; if ($1 == "small") s += $3; else l += $3 }
                            END { print n + 0, s + 0, l + 0, bad + 0 }' "$work/open.txt"; }
  for f in open add delete save table sort filter paste undo redo list-walk table-walk; do
    read -r n s l bad < <(figure "$f")
    [ "$n" -gt 0 ] && [ "$bad" = 0 ] || { fail "quillon-open-bench $f: $n figures, $bad not above zero"; continue; }
  done
  # The counts behind the figures: every element opened, the filter's rows kept (fewer than the family,
  # more of the larger), the paste's rows pasted, taken back and made again (an edit's undo and redo
  # have no count).
  for size in small large; do
    n=$(elements "${!size}") p=$(($(elements "${!size}") / 4))
    awk -v z="$size" -v n="$n" -v p="$p" '
      $1 != z { next }
      $2 == "open" && $5 != n { bad = bad " open:" $5 }
      $2 == "table" && $5 != n { bad = bad " table:" $5 }
      $2 == "filter" { if ($5 <= 0 || $5 >= n) bad = bad " filter:" $5 }
      $2 == "paste" && $5 != p { bad = bad " paste:" $5 }
      $2 == "undo" && NF > 4 && $5 != n { bad = bad " undo:" $5 }
      $2 == "redo" && NF > 4 && $5 != n + p { bad = bad " redo:" $5 }
      $2 ~ /walk$/ && $5 <= 0 { bad = bad " " $2 ":" $5 }
      END { if (bad != "") { print bad; exit 1 } }' "$work/open.txt" || fail "quillon-open-bench counts on the $size files"
  done
  kept() { awk -v z="$1" '$1 == z && $2 == "filter" { print $5; exit }' "$work/open.txt"; }
  [ "$(kept large)" -gt "$(kept small)" ] || fail "the filter kept $(kept small) rows of the small family, $(kept large) of the 4x one"
  # On a display with the accessibility bridge on, the filter too is timed to its rows kept.
  if command -v xvfb-run > /dev/null && command -v dbus-run-session > /dev/null; then
    n=$(elements "$small")
    XDG_STATE_HOME=$(mktemp -d "$work/state.XXXXXX") QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
      timeout -k 5 300 xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
      "$open_bench" "$work/small/tranz-bt.dan" --table --listen > "$work/bridge.txt" 2> /dev/null ||
      fail "quillon-open-bench --table under the accessibility bridge"
    awk -v n="$n" '$1 == "filter" { found = $2 > 0 && $4 > 0 && $4 < n } END { exit !found }' \
      "$work/bridge.txt" || fail "under the accessibility bridge: $(grep '^filter' "$work/bridge.txt" || echo "no filter figure")"
  fi
fi

if [ "$failures" -gt 0 ]; then
  echo "--- figures"; cat "$work/bench.txt" "$work/open.txt" 2> /dev/null
  exit 1
fi
echo "every figure above zero and moving with its input"
