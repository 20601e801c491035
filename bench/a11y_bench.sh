#!/usr/bin/env bash
# The editor with the accessibility bridge on, as a screen reader meets it: on a display of its own (Xvfb)
# and a session bus of its own, QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 and a listener registered for every
# event. Reports, median of three, the open of 200 000 elements (program start to the list filled), a walk
# of the tree of the list's and the table's first 100 rows inside the program, and the same walk by a
# reader over AT-SPI (bench/a11y_walk.py: name, role, state and place of each item, one D-Bus call each).
# Usage: bench/a11y_bench.sh [BUILD-DIR]   (needs xvfb, dbus, at-spi2-core; python3-pyatspi for the reader)
# Every run has its own state folder, so that none finds another's journal and asks to recover it, and may
# take QUILLON_BENCH_LIMIT seconds (300) before it is killed.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
open_bench=$build/bench/quillon-open-bench
for tool in xvfb-run dbus-run-session "$open_bench"; do
  command -v "$tool" > /dev/null || { echo "a11y_bench: $tool is missing" >&2; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME=$work/state  # the runs' recovery journals, not the user's
"$build/bench/quillon-gen-files" "$work" > /dev/null

cat > "$work/run.sh" << 'RUN'
set -uo pipefail
open_bench=$1 work=$2 walker=$3 limit=$4
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
editor() {
  XDG_STATE_HOME=$(mktemp -d "$work/state.XXXXXX") timeout -k 5 "$limit" "$open_bench" "$@" 2> /dev/null ||
    echo "FAILED: quillon-open-bench $*: status $? (124: still running after $limit s, killed)" >> "$work/failed.txt"
}
for kind in zener tranz-bt; do
  for i in 1 2 3; do editor "$work/$kind.dan" --listen | sed "s/^/$kind /"; done
done > "$work/open.txt"
for i in 1 2 3; do editor "$work/tranz-bt.dan" --walk --listen; done > "$work/walk.txt"
if /usr/bin/python3 -c 'import pyatspi' 2> /dev/null; then
  # Killed below by its timeout's pid: timeout hands the signal on.
  XDG_STATE_HOME=$(mktemp -d "$work/state.XXXXXX") timeout -k 5 "$limit" "$open_bench" "$work/tranz-bt.dan" --walk \
    --stay --listen > "$work/stay.txt" 2> /dev/null &
  held=$!
  for _ in $(seq 300); do grep -q '^ready' "$work/stay.txt" && break; sleep 0.1; done
  timeout -k 5 "$limit" /usr/bin/python3 "$walker" > "$work/atspi.txt" || true
  kill "$held"
fi
RUN
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- bash "$work/run.sh" "$open_bench" "$work" \
  "$here/bench/a11y_walk.py" "${QUILLON_BENCH_LIMIT:-300}" 2> /dev/null
[ ! -s "$work/failed.txt" ] || cat "$work/failed.txt"

median() { sort -g | sed -n 2p; }
printf '%-40s %10s\n' "accessibility bridge on" "median"
for kind in zener tranz-bt; do
  printf '%-40s %8.3f s\n' "open $kind.dan (200 000)" "$(awk -v k="$kind" '$1 == k { print $3 }' "$work/open.txt" | median)"
done
for walk in list-walk table-walk; do
  printf '%-40s %7.1f ms  (%s)\n' "$walk, first 100 rows, in program" \
    "$(awk -v w="$walk" '$1 == w { print $2 }' "$work/walk.txt" | median)" \
    "$(awk -v w="$walk" '$1 == w { $1 = $2 = $3 = ""; print; exit }' "$work/walk.txt" | sed 's/^ *//')"
done
if [ -s "$work/atspi.txt" ]; then
  awk '$2 ~ /walk$/ { printf "%-40s %7.1f ms  (%s %s %s %s %s)\n", $2 ", over AT-SPI", $3, $5, $6, $7, $8, $9 }
       $2 == "table" || $2 == "select" || $2 == "closed:" { print "  " $0 }' "$work/atspi.txt"
fi
