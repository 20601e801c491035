#!/usr/bin/env bash
# quillon-cli's lock of OUT where locking is hostile: a file system without flock (every flock failing, by
# a library loaded first, as on a network share without a lock service), and a lock path planted as a
# symbolic link, a FIFO or a folder.
set -u
cli=$1 noflock=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then :; else echo "FAIL: $name"; failures=$((failures + 1)); fi
}
without_flock() {  # the sanitizers' runtime does not mind a library loaded before it
  LD_PRELOAD=$noflock ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 "$@"
}
str() { printf "\\x$(printf %02x ${#1})%s" "$1"; }
int() { printf "\\x$(printf %02x "$1")\\x00\\x00\\x00"; }
stab() {  # one zener diode: NAME ANALOG
  str "$1"; str "$2"; str SOD80; str sch
  for v in 3.3 3.1 3.5 100 1 500 5 28 0.05 -0.05 25 OB E ST; do str "$v"; done
}
{ str TSR28; str SPECIFIC_DAN_STAB; int 1; int 5; stab KS156A A; } > one.dan
"$cli" export --csv one.dan > one.csv

# without flock, twelve import-csv runs at once onto one file keep the rows of every run
cp one.dan runs.dan
for i in $(seq 12); do sed "s/^KS156A,/RUN$i,/" one.csv > "run$i.csv"; done
pids=()
for i in $(seq 12); do without_flock "$cli" import-csv "run$i.csv" runs.dan 2> "run$i.txt" & pids+=($!); done
done=0
for p in "${pids[@]}"; do wait "$p" && done=$((done + 1)); done
check "without flock: every run 0" test $done -eq 12
"$cli" dump runs.dan > runs.json
kept=0
for i in $(seq 12); do grep -q "\"RUN$i\"" runs.json && kept=$((kept + 1)); done
check "without flock: the rows of all twelve runs kept ($kept)" test $kept -eq 12
check "without flock: no lock file left" test ! -e .runs.dan.quillon-lock

# without flock the lock file alone says who holds it: a running editor's is respected, and so is one of
# another host; with flock, nobody's flock on it, it is a leftover
cp one.dan held.dan
printf '%s\n%s\n%s\n%s\n' $$ "$(uname -n)" tester quillon > .held.dan.quillon-lock
without_flock "$cli" convert one.dan held.dan 2> err.txt; check "without flock: held by an editor: 1" test $? -eq 1
check "without flock: held by an editor: said" \
  grep -qx "quillon-cli: held.dan is open in Quillon (process $$); close it there, or use --force" err.txt
"$cli" convert one.dan held.dan; check "with flock: the same file a leftover: 0" test $? -eq 0
check "with flock: the leftover gone with the run" test ! -e .held.dan.quillon-lock

# a lock path that is a link, a FIFO or a folder: every writer refuses, naming it, and leaves OUT and the
# planted thing as they were; --force writes OUT unlocked, saying so
echo "not to be written" > target
plant() {  # plant KIND PATH
  case $1 in
    link) ln -s target "$2" ;;
    fifo) mkfifo "$2" ;;
    folder) mkdir "$2" ;;
  esac
}
planted() {  # planted KIND PATH
  case $1 in
    link) test -L "$2" ;;
    fifo) test -p "$2" ;;
    folder) test -d "$2" ;;
  esac
}
declare -A said=([link]="a symbolic link" [fifo]="a FIFO" [folder]="a folder")
for kind in link fifo folder; do
  for run in "convert one.dan t.dan:1" "import-csv one.csv t.dan:1" "merge one.dan one.dan one.dan -o t.dan:2" \
             "export --xlsx t.xlsx one.dan:1"; do
    args=${run%:*} code=${run##*:}
    out=t.dan && [[ $args == export* ]] && out=t.xlsx
    rm -rf t.dan t.xlsx ".$out.quillon-lock" && cp one.dan t.dan && plant $kind ".$out.quillon-lock"
    for mode in with without; do
      if [ $mode = with ]; then "$cli" $args 2> err.txt; else without_flock "$cli" $args 2> err.txt; fi
      check "$args onto a $kind lock ($mode flock): $code" test $? -eq "$code"
      check "$args onto a $kind lock ($mode flock): said" grep -qxF "quillon-cli: cannot lock $out (lock file \
.$out.quillon-lock: not a regular file but ${said[$kind]}); nothing written; use --force to write it unlocked" err.txt
      check "$args onto a $kind lock ($mode flock): OUT kept" cmp -s one.dan t.dan
      check "$args onto a $kind lock ($mode flock): no book" test ! -e t.xlsx
      check "$args onto a $kind lock ($mode flock): still there" planted $kind ".$out.quillon-lock"
    done
    rm -rf ".$out.quillon-lock"
  done
  rm -rf t.dan .t.dan.quillon-lock && plant $kind .t.dan.quillon-lock
  "$cli" convert --force one.dan t.dan 2> err.txt; check "convert --force onto a $kind lock: 0" test $? -eq 0
  check "convert --force onto a $kind lock: written" cmp -s one.dan t.dan
  check "convert --force onto a $kind lock: said" grep -qxF "note: t.dan is not locked (lock file \
.t.dan.quillon-lock: not a regular file but ${said[$kind]}); written anyway (--force)" err.txt
  check "convert --force onto a $kind lock: still there" planted $kind .t.dan.quillon-lock
done
check "the link's target untouched" test "$(cat target)" = "not to be written"

# merge and export --xlsx hold OUT as the other writers do: an editor's file is refused
cp one.dan ed.dan
exec 9> .ed.dan.quillon-lock && flock -n 9 && printf '%s\n%s\n%s\n%s\n' $$ "$(uname -n)" tester quillon >&9
"$cli" merge one.dan one.dan one.dan -o ed.dan 2> err.txt; check "merge onto an editor's file: 2" test $? -eq 2
check "merge onto an editor's file: said" \
  grep -qx "quillon-cli: ed.dan is open in Quillon (process $$); close it there, or use --force" err.txt
touch ed.xlsx
exec 8> .ed.xlsx.quillon-lock && flock -n 8 && printf '%s\n%s\n%s\n%s\n' $$ "$(uname -n)" tester quillon >&8
"$cli" export --xlsx ed.xlsx one.dan 2> err.txt; check "export --xlsx onto an editor's file: 1" test $? -eq 1
check "export --xlsx onto an editor's file: kept" test ! -s ed.xlsx
"$cli" merge --force one.dan one.dan one.dan -o ed.dan 2> /dev/null; check "merge --force onto an editor's file" test $? -eq 0
exec 9>&- 8>&-

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all lock checks passed"
