#!/usr/bin/env bash
# quillon's command line: --help and --version answer on the terminal and end, without a window and
# without a display; a wrong line is one message, the hint to --help, and exit 2. Both programs tell the
# project's version and its licence.
set -u
quillon=$1 cli=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export XDG_STATE_HOME=$work/state XDG_CONFIG_HOME=$work/config
failures=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then :; else echo "FAIL: $name"; failures=$((failures + 1)); fi
}
# No display at all: a program that made a window, or only its QApplication, would fail to start.
bare() { env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 20 "$quillon" "$@"; }

for args in --help -h "--help file.dan" "-platform offscreen --help"; do
  # shellcheck disable=SC2086
  bare $args > out.txt 2> err.txt
  check "'$args': exit 0" test $? -eq 0
  check "'$args': nothing on standard error" test ! -s err.txt
  check "'$args': the usage" grep -qE '^Usage: .*quillon \[options\] \[FILE\]$' out.txt
  check "'$args': FILE described" grep -qE '^  FILE +The file to open' out.txt
  check "'$args': --version listed" grep -qE '^  -v, --version ' out.txt
  check "'$args': Qt's own options hidden" bash -c '! grep -q -- -platform out.txt'
done

for program in "$quillon" "$cli"; do
  name=$(basename "$program")
  if [ "$name" = quillon ]; then bare --version > out.txt 2> err.txt; else "$program" --version > out.txt 2> err.txt; fi
  check "$name --version: exit 0" test $? -eq 0 -a ! -s err.txt
  check "$name --version: the project's version" test "$(head -1 out.txt)" = "$name $version"
  check "$name --version: the licence" grep -qx 'License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.' out.txt
done

while IFS='|' read -r args said; do
  # shellcheck disable=SC2086
  bare $args > out.txt 2> err.txt
  check "'$args': exit 2" test $? -eq 2
  check "'$args': said" test "$(sed -n 1p err.txt)" = "quillon: $said"
  check "'$args': the hint" test "$(sed -n 2p err.txt)" = "Try 'quillon --help' for the usage."
  check "'$args': no more" test "$(wc -l < err.txt)" -eq 2 -a ! -s out.txt
done <<'EOF_CASES'
--frob|Unknown option 'frob'.
-x a.dan|Unknown option 'x'.
-platform|Missing value after '-platform'.
a.dan b.dan|one FILE at most; 2 were given
EOF_CASES

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all command-line checks passed"
