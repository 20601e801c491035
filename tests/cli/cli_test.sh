#!/usr/bin/env bash
# quillon-cli on small files: dump, convert, import, info, and the ways they fail.
set -u
cli=$1
sanitized=${2:-OFF}  # ON: built with AddressSanitizer, which cannot run under a memory limit
corpus=$(cd "$(dirname "$0")/../../fuzz/corpus/dan" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
failures=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then :; else echo "FAIL: $name"; failures=$((failures + 1)); fi
}

str() { printf "\\x$(printf %02x ${#1})%s" "$1"; }
int() { printf "\\x$(printf %02x "$1")\\x00\\x00\\x00"; }
# One zener diode; the old layout lacks the fourth value.
stab() {
  str "$1"; str "$2"; str "SOD80"; [ "$3" = old ] || str "sch"
  for v in 3.3 3.1 3.5 100 1 500 5 28 0.05 -0.05 25 OB E ST; do str "$v"; done
}
{ str TSR27; str SPECIFIC_DAN_STAB; int 2; int 9; stab BZX55C3V3 KS133 old; stab D814A "" old; } > old.dan
{ str TSR28; str SPECIFIC_DAN_STAB; int 1; int 5; stab KS156A A new; } > new.dan

# dump of an old file converts it and says so
"$cli" dump old.dan > old.json 2> note.txt
check "dump exit 0" test $? -eq 0
check "conversion note" grep -q "TSR27.*TSR28" note.txt
check "convertedFrom" grep -q '"convertedFrom": "TSR27"' old.json
check "current tag" grep -q '"versionTag": "TSR28"' old.json
check "empty scheme" grep -q '"scheme": ""' old.json
check "element field" grep -q '"typeName": "BZX55C3V3"' old.json

# convert equals import of the dump; a current file survives convert byte for byte
"$cli" convert old.dan conv.dan && "$cli" import old.json imp.dan
check "import(dump) == convert" cmp -s conv.dan imp.dan
"$cli" convert new.dan same.dan
check "current layout round trip" cmp -s new.dan same.dan
"$cli" dump new.dan > j1.json && "$cli" import j1.json j2.dan && "$cli" dump j2.dan > j2.json
check "dump(import(J)) == J" cmp -s j1.json j2.json
"$cli" info old.dan > info.txt 2>/dev/null
check "info" grep -q "elements: 2" info.txt

# a dump edited to carry the previous layout's tag is refused: its records would be misread
sed 's/"versionTag": "TSR28"/"versionTag": "TSR27"/' j1.json > j27.json
"$cli" import j27.json j27.dan 2> err.txt
check "previous tag refused" test $? -eq 1
check "previous tag named" grep -q TSR27 err.txt
check "previous tag: nothing written, said" grep -q '; nothing written$' err.txt
check "no output after refusal" test ! -e j27.dan

# kinds with families: each element holds its own family's block only; old files are converted
strs() { for v in "$@"; do str "$v"; done; }
block() { for i in $(seq 1 "$1"); do str "$2$i"; done; }
{ str TSR26; str SPECIFIC_DAN_DIOD; int 2; int 3
  strs KD521 OB R DO-35; block 16 o; strs AL307 IZ E 5mm; block 15 l; } > diod26.dan
{ str TSR47; str SPECIFIC_DAN_TRANZ; int 3; int 1
  strs KT315 BT R TO-92 MM BC547; block 36 b; strs DTC114 DIG E SOT23 "" ""; block 6 d; strs Q ZZ R "" "" ""; } > tranz.dan
{ str TSR31; str SPECIFIC_DAN_VAR; int 1; strs KV109; block 13 v; } > var31.dan
{ str TSR46; str SPECIFIC_DAN_OPTP; int 2; int 4
  strs AOT101 TR R DIP ""; block 12 t; strs AOU103 TI E DIP MOC; block 14 h; } > optp46.dan
{ str TSR10; str SPECIFIC_DAN_FOTOALEM; int 2; int 5
  strs FD256 F_D R "" B 850; block 6 p; strs L14G F_T E ""; } > foto10.dan
for f in diod26 tranz var31 optp46 foto10; do
  "$cli" dump $f.dan > $f.json 2> /dev/null && "$cli" convert $f.dan $f-conv.dan && "$cli" import $f.json $f-imp.dan
  check "$f: import(dump) == convert" cmp -s $f-conv.dan $f-imp.dan
  "$cli" convert $f-conv.dan $f-again.dan
  check "$f: current layout round trip" cmp -s $f-conv.dan $f-again.dan
done
check "diode analog added empty" grep -q '"analog": ""' diod26.json
check "light-emitting block only" test "$(grep -c '"material"' diod26.json)" -eq 1
check "unknown family: common fields only" grep -q '"family": "ZZ",' tranz.json
check "digital block" grep -q '"r2": "d6"' tranz.json
check "varicap code 0" grep -q '"databaseCode": 0' var31.json
check "diagram picture added" test "$(grep -c '"diagramPicture": ""' optp46.json)" -eq 2
check "phototransistor filled in" grep -q '"darkCurrent": ""' foto10.json
sed 's/"material": "o1",/"material": "o1", "glowColour": "R",/' diod26.json > wrongblock.json
"$cli" import wrongblock.json wrong.dan 2> err.txt
check "another family's field refused" grep -q glowColour err.txt

# packages, fuse holders (an integer among the texts), switches, pin designations, SMD codes (a group
# by type), connectors: old files converted, current ones kept byte for byte
{ str TSR38; str SPECIFIC_DAN_KORPUS; int 2; int 1; strs SOT-23 E TO-92 R; } > korpus38.dan
{ str TSR41; str SPECIFIC_DAN_DERGPRED; int 1; int 2; strs FH1 R 5x20 250 6.3 MP; int 1; strs BAK NT; } > dergpred41.dan
{ str TSR10; str SPECIFIC_DAN_PEREKL; int 2; int 3
  strs DS E DIP-8 "" DIP ""; block 11 d; strs KCD1 R "" "" KLAV ""; block 10 k; } > perekl10.dan
{ str TSR12; str SPECIFIC_DAN_PIN; int 1; int 4; strs KT315 R "" TO-92 T P; } > pin12.dan
{ str TSR14; str SPECIFIC_DAN_SMD_CODES; int 3; int 5
  strs 1A BC846 Phi "" SOT-23 NOT; strs Z1 BZX84 Nat "" "" zener 5.1 0.2 5; strs V2 BB Sie "" "" var 30; } > smd14.dan
{ str TSR00; str SPECIFIC_DAN_CN; int 1; int 6; strs DB-9 E db9; } > cn00.dan
for f in korpus38 dergpred41 perekl10 pin12 smd14 cn00; do
  "$cli" dump $f.dan > $f.json 2> /dev/null && "$cli" convert $f.dan $f-conv.dan && "$cli" import $f.json $f-imp.dan
  check "$f: import(dump) == convert" cmp -s $f-conv.dan $f-imp.dan
  "$cli" convert $f-conv.dan $f-again.dan
  check "$f: current layout round trip" cmp -s $f-conv.dan $f-again.dan
done
check "package analog added" test "$(grep -c '"analog": ""' korpus38.json)" -eq 2
check "fuse holder flag" grep -q '"isDiameter": 1,' dergpred41.json
check "fuse holder extra info" grep -q '"extraInfo": ""' dergpred41.json
check "rocker backlight colour added" grep -q '"backlightColour": ""' perekl10.json
check "DIP block" grep -q '"dipActuator": "d11"' perekl10.json
check "SMD zener group only" test "$(grep -c '"zenerVoltage"' smd14.json)" -eq 1
check "SMD varicap group" grep -q '"varCapacitance": "30"' smd14.json
{ str TSR10; str SPECIFIC_DAN_CN; int 1; int 6; strs DB-9 E db9; } > cn10.dan
check "connectors: only the tag changes" cmp -s cn00-conv.dan cn10.dan
"$cli" info smd14.dan > info.txt 2>/dev/null
check "SMD info" grep -q "elements: 3" info.txt
# microcircuits: lists, the parameter block of the type when flagged, a corrector's delay block
ms() {  # ms TYPE MSTYPE HASPARAMS: two functions, two pins, the blocks the type carries
  strs "$1" an R "$2" DIP16 dia case; int "$3"; int 2; int 2; strs f1 f2; strs GND x; int 0; strs IN y; int 5
  if [ "$3" != 0 ]; then
    case $2 in
      MS_KSC) int 1; int 0; block 8 k ;;
      MS_UNCH) int 1; int 0; int 1; int 0; block 7 u ;;
      MS_STABILIZ) block 7 s; strs LIN NOT mA ;;
    esac
  fi
  if [ "$2" = MS_KSC ]; then str pic; for i in $(seq 1 12); do int $((i % 2)); done; block 13 d; fi
}
{ str TSR21; str SPECIFIC_DAN_MS; int 5; int 2
  ms TDA4565 MS_KSC 1; ms TDA4560 MS_KSC 0; ms TDA2003 MS_UNCH 0; ms LM317 MS_STABILIZ 1; ms X MS_ODD 1; } > ms21.dan
"$cli" dump ms21.dan > ms21.json 2> note.txt
check "ms: conversion note" grep -q "TSR21.*TSR22" note.txt
"$cli" convert ms21.dan ms-conv.dan && "$cli" import ms21.json ms-imp.dan
check "ms: import(dump) == convert" cmp -s ms-conv.dan ms-imp.dan
check "ms: records unchanged by conversion" cmp -s <(tail -c +8 ms21.dan) <(tail -c +8 ms-conv.dan)
"$cli" convert ms-conv.dan ms-again.dan
check "ms: current layout round trip" cmp -s ms-conv.dan ms-again.dan
check "ms: counts are not keys" test "$(grep -c 'Count"' ms21.json)" -eq 0
check "ms: functions" grep -q '"functions": \[' ms21.json
check "ms: pin inverted kept" grep -q '"inverted": 5' ms21.json
check "ms: delay block of both correctors" test "$(grep -c '"s1DelayIncrement"' ms21.json)" -eq 2
check "ms: corrector parameters only when flagged" test "$(grep -c '"lumaDelay"' ms21.json)" -eq 1
check "ms: unflagged amplifier has no block" test "$(grep -c '"noiseReduction"' ms21.json)" -eq 0
check "ms: stabilizer block" grep -q '"regulatorKind": "LIN"' ms21.json
sed 's/"functions": \[/"functionCount": 2, "functions": [/' ms21.json > mscount.json
"$cli" import mscount.json mscount.dan 2> err.txt
check "ms: a count key is refused" grep -q functionCount err.txt

# microcontrollers: the old layout lacks seven values in the middle and one before the lists
mk() {  # mk TYPE OLD
  strs "$1" an E DIP28 dia case 130 8 0.5 1 16; int 1
  [ "$2" = old ] || { strs sleep 23 6 6; int 1; int 0; int 1; }
  strs osc ext rc; [ "$2" = old ] || str wdt
  int 1; int 2; str f1; strs PB0 x; int 0; strs RST y; int 3
}
{ str TSR12; str SPECIFIC_DAN_MK; int 2; int 1; mk ATmega8 old; mk PIC16 old; } > mk12.dan
{ str TSR13; str SPECIFIC_DAN_MK; int 1; int 1; mk ATmega8 new; } > mk13.dan
"$cli" dump mk12.dan > mk12.json 2> note.txt
check "mk: conversion note" grep -q "TSR12.*TSR13" note.txt
check "mk: added fields empty" grep -q '"watchdogPicture": ""' mk12.json
"$cli" convert mk12.dan mk-conv.dan && "$cli" import mk12.json mk-imp.dan
check "mk: import(dump) == convert" cmp -s mk-conv.dan mk-imp.dan
"$cli" convert mk13.dan mk-again.dan
check "mk: current layout round trip" cmp -s mk13.dan mk-again.dan
"$cli" dump mk13.dan > mk13.json && "$cli" import mk13.json mk13-imp.dan
check "mk: import(dump) round trip" cmp -s mk13.dan mk13-imp.dan
check "mk: counts are not keys" test "$(grep -c '"functionCount"\|"pinCount"' mk13.json)" -eq 0

# Arduino modules: any tag is kept, never converted
arduino() {  # arduino NAME MODULE: two items, one pin, three sketch lines
  strs "$1" pic 68.6 53.4 "$2"; int 2; int 1; int 3
  strs MK ATmega328; int 0; strs UART ""; int 1
  strs D3 PWM; int 0; int 1
  strs "void setup()" "{" "}"
}
{ str TSR12; str SPECIFIC_DAN_ARDUINO; int 2; int 0; arduino Uno AR_MK; arduino SG90 AR_servo_drive; } > ar.dan
"$cli" dump ar.dan > ar.json 2> note.txt
check "arduino: no conversion" test ! -s note.txt
check "arduino: tag kept" grep -q '"versionTag": "TSR12"' ar.json
check "arduino: items" grep -q '"infoItems": \[' ar.json
check "arduino: pwm" grep -q '"pwm": 1' ar.json
check "arduino: sketch" grep -q '"sketchLines": \[' ar.json
check "arduino: counts are not keys" test "$(grep -c 'Count"' ar.json)" -eq 0
"$cli" convert ar.dan ar-conv.dan && "$cli" import ar.json ar-imp.dan
check "arduino: convert round trip" cmp -s ar.dan ar-conv.dan
check "arduino: import(dump) round trip" cmp -s ar.dan ar-imp.dan
"$cli" info ar.dan > info.txt 2>/dev/null
check "arduino: info" grep -q "elements: 2" info.txt

# the version file by its name, in any case
{ printf '\x5c\x00\x00\x00\x07'; printf '23,4 \xcc\xc1'; } > INFOVER.DAN
"$cli" dump INFOVER.DAN > v.json
check "infover dump" grep -q '"updateSize": "23,4 МБ"' v.json
"$cli" import v.json v2.bin --format infover
check "infover import" cmp -s INFOVER.DAN v2.bin

# colour codes: the old layout converted, the same contract as databases
code() { str "$1"; str "$2"; str "$3"; str "$4"; str r1; str ""; str r3; int "$5"; [ "$6" = old ] || str "$6"; }
{ str TSR22; str SPECIFIC_CODE_DIOD; int 1; code KD521 Blue Black Red 2 old; } > old.cod
"$cli" dump old.cod > cod.json 2> note.txt
check "cod note" grep -q "TSR22.*TSR23" note.txt
check "cod group empty" grep -q '"group": ""' cod.json
check "cod appearance" grep -q '"appearance": 2' cod.json
"$cli" convert old.cod cod1.cod && "$cli" import cod.json cod2.cod
check "cod import(dump) == convert" cmp -s cod1.cod cod2.cod
{ str TSR23; str SPECIFIC_CODE_STAB; int 1; code KS Blue "" "" 1 G2; } > new.cod
"$cli" convert new.cod new2.cod
check "cod round trip" cmp -s new.cod new2.cod

# price lists: items of any category, kept in order
{ str 1.0; str "prices 2020"; int 2; str KT315; str 10; str R; int 1; str X; str 5; str ""; int 9; } > p.pl
"$cli" dump p.pl > pl.json
check "pl category" grep -q '"category": 9' pl.json
"$cli" import pl.json p2.pl
check "pl import(dump) == file" cmp -s p.pl p2.pl

# failures: exit 1, one clear line, no output file left behind
head -c 60 old.dan > cut.dan
"$cli" convert cut.dan out1.dan 2> err.txt
check "cut exit 1" test $? -eq 1
check "cut message" grep -q "past its end" err.txt
check "no output after failure" test ! -e out1.dan
cp old.dan keep.dan
"$cli" convert cut.dan keep.dan 2> /dev/null
check "a failed convert keeps the old output" cmp -s old.dan keep.dan
check "no temp file after failure" test -z "$(ls -A | grep '^\.quillon-')"
{ str TSR01; str SPECIFIC_DAN_NOPE; int 0; int 0; } > unknown.dan
"$cli" dump unknown.dan > /dev/null 2> err.txt
check "unknown signature exit" test $? -eq 1
check "unknown signature named" grep -q SPECIFIC_DAN_NOPE err.txt
printf '{"format":"dan",' > broken.json
"$cli" import broken.json out2.dan 2> err.txt
check "broken json exit 1" test $? -eq 1
check "no output after bad json" test ! -e out2.dan
"$cli" dump missing.dan 2> /dev/null
check "missing file exit 1" test $? -eq 1
"$cli" convert new.dan /nonexistent-dir/x.dan 2> /dev/null
check "unwritable output exit 1" test $? -eq 1
head -c 100000 /dev/urandom > noise.dan
timeout 10 "$cli" dump noise.dan > /dev/null 2>&1
check "random bytes: clean failure" test $? -eq 1

# writing: through a link, never onto anything but a regular file, under any name the folder takes
mkdir real && cp new.dan real/t.dan && ln -s real/t.dan link.dan
"$cli" convert old.dan link.dan
check "link kept" test -L link.dan
check "written through the link" cmp -s real/t.dan conv.dan
mkfifo fifo
timeout 10 "$cli" convert new.dan fifo 2> err.txt
check "fifo output refused" test $? -eq 1
check "fifo output named" grep -q "not a regular file but a FIFO" err.txt
check "fifo kept" test -p fifo
timeout 10 "$cli" dump fifo --format dan > /dev/null 2> err.txt
check "fifo input refused at once" test $? -eq 1
long=$(printf 'n%.0s' $(seq 251)).dan
"$cli" convert new.dan "$long"
check "255-byte name" cmp -s new.dan "$long"
check "no temp files" test -z "$(compgen -G '.quillon-*')"

# reading: no memory taken on a file's word, a clear exit when memory runs out
truncate -s 100G sparse.dan
timeout 10 "$cli" info sparse.dan 2> err.txt
check "huge file refused" test $? -eq 1
check "huge file reason" grep -q "larger than 4 GiB" err.txt
{ str 1.0; str prices; int 1; printf '\xff\xff\xff\x00\x00\x00\x04'; head -c 67108864 /dev/zero | tr '\0' x
  str 10; str R; int 1; } > big.pl
if [ "$sanitized" != ON ]; then
  (ulimit -v 250000; "$cli" dump big.pl > /dev/null 2> err.txt)
  check "out of memory exit 1" test $? -eq 1
  check "out of memory message" grep -q "out of memory" err.txt
fi

# an interrupted write leaves no temp file, and the old output as it was (or, killed after the rename,
# the whole new one)
"$cli" convert big.pl ref.pl
interrupted=0
for sig in INT TERM; do
  for attempt in 1 2 3 4 5 6; do
    printf previous > out.pl
    rm -f .quillon-*
    set -m  # a script's background job would ignore SIGINT
    "$cli" convert big.pl out.pl 2> /dev/null &
    pid=$!
    set +m
    while kill -0 $pid 2> /dev/null && ! compgen -G '.quillon-*' > /dev/null; do :; done
    kill -$sig $pid 2> /dev/null
    wait $pid 2> /dev/null
    rc=$?
    check "no temp file after SIG$sig" test -z "$(compgen -G '.quillon-*')"
    if [ "$(cat out.pl)" = previous ]; then
      check "killed by SIG$sig" test $rc -gt 128
      interrupted=$((interrupted + 1))
      break
    fi
    check "complete output after a late SIG$sig" cmp -s out.pl ref.pl
  done
done
check "both signals interrupted a write" test $interrupted -eq 2

# texts from files reach the terminal escaped
{ str 1.0; str $'x\e[2Jy'; int 0; } > esc.pl
"$cli" info esc.pl > info.txt
check "info escapes" grep -qF 'x\u001b[2Jy' info.txt
check "info has no raw escape" bash -c "! grep -q $'\e' info.txt"
{ str TSR01; str $'SIG\e[31m'; int 0; int 0; } > escsig.dan
"$cli" dump escsig.dan 2> err.txt > /dev/null
check "error escapes" grep -qF 'SIG\u001b[31m' err.txt
check "error has no raw escape" bash -c "! grep -q $'\e' err.txt"

# import: a key twice is refused; a name without a type leaves it to the document's "format"
printf '{"format": "pl", "format": "pl"}' > dup.json
"$cli" import dup.json dup.pl 2> err.txt
check "duplicate key exit 1" test $? -eq 1
check "duplicate key named" grep -q '"format" appears twice' err.txt
check "no output after a duplicate key" test ! -e dup.pl
"$cli" import pl.json p3.bin
check "format from the document" cmp -s p.pl p3.bin
"$cli" import pl.json clash.dan 2> err.txt
check "name and format disagree: exit 1" test $? -eq 1
check "disagreement said" grep -q 'clash.dan says dan but the document.s "format" is "pl"' err.txt
check "nothing written on disagreement" test ! -e clash.dan
# a document without a usable "format", to a name that tells no type: the document is at fault, not the usage
for doc in '{}' '{"format": "xyz"}' '{"format": 5}'; do
  printf '%s' "$doc" > bare.json
  "$cli" import bare.json bare.bin > /dev/null 2> err.txt
  check "no type in $doc: exit 1" test $? -eq 1
  check "no type in $doc: said" grep -q 'cannot tell the file type of bare.bin: bare.json has no valid "format"' err.txt
  check "no type in $doc: no usage text" bash -c '! grep -q "^usage:" err.txt'
  check "no type in $doc: nothing written" test ! -e bare.bin
done

# a temp file left by a killed writer is removed by the next write into its folder, and said; one that a
# live writer holds locked stays, and so does a user's file that only looks like one
mkdir left && printf 'half' > left/.quillon-Dead01.tmp && printf 'half' > left/.quillon-Live01.tmp
printf 'mine' > left/.quillon-abc123
(exec 9< left/.quillon-Live01.tmp && flock 9 && exec sleep 60) > /dev/null 2>&1 & holder=$!
for _ in $(seq 50); do flock -n left/.quillon-Live01.tmp true || break; sleep 0.1; done
"$cli" convert new.dan left/new.dan 2> err.txt
check "leftover: convert exit 0" test $? -eq 0
check "leftover removed" test ! -e left/.quillon-Dead01.tmp
check "leftover said" grep -q 'note: removed left/.quillon-Dead01.tmp, the temp file of a write that was interrupted' err.txt
check "live writer's temp file kept" test -e left/.quillon-Live01.tmp
check "live writer's temp file not said" bash -c '! grep -q Live01 err.txt'
check "a user's lookalike kept" grep -qx mine left/.quillon-abc123
kill $holder; wait $holder 2> /dev/null

# standard output that cannot be written is trouble, whatever the command would have answered: a lost report
# must not pass for "they differ" or "problems found"
{ str TSR28; str SPECIFIC_DAN_STAB; int 2; int 5; stab KS156A A new; stab KS156A A new; } > twice.dan
for args in "--help" "dump new.dan" "info new.dan" "check twice.dan" "check --json twice.dan" "diff old.dan new.dan" \
            "diff --json old.dan new.dan" "export --csv new.dan"; do
  "$cli" $args > /dev/full 2> err.txt
  check "$args to a full disk: 2" test $? -eq 2
  check "$args to a full disk: said" grep -qx 'quillon-cli: cannot write to standard output' err.txt
done

# usage errors: one line that says what is wrong, and where the usage is; exit 2
while IFS='|' read -r args said hint; do
  # shellcheck disable=SC2086
  "$cli" $args > out.txt 2> err.txt
  check "'$args': exit 2" test $? -eq 2
  check "'$args': said" test "$(sed -n 1p err.txt)" = "quillon-cli: $said"
  check "'$args': the hint" test "$(sed -n 2p err.txt)" = "Try 'quillon-cli $hint' for the usage."
  check "'$args': no more" test "$(wc -l < err.txt)" -eq 2 -a ! -s out.txt
done <<'EOF_CASES'
|no command|--help
frob a.dan|unknown command "frob"|--help
dump a.txt|cannot tell the file type of a.txt; use --format|dump --help
dump new.dan --format xyz|unknown format "xyz"|dump --help
dump|dump takes 1 file name(s)|dump --help
--frob dump new.dan|unknown option "--frob"|--help
dump --frob new.dan|unknown option "--frob"|dump --help
info -x new.dan|unknown option "-x"|info --help
diff --json - -|diff reads the standard input for one file only|diff --help
merge base.dan - theirs.dan -o m.dan|merge reads BASE, OURS and THEIRS by name, not the standard input|merge --help
import-csv names.csv -|import-csv reads the database OUT before it writes it: OUT cannot be -|import-csv --help
merge --json base.dan ours.dan theirs.dan -o -|--json and -o - would both print to standard output|merge --help
--help frob|unknown command "frob"|--help
EOF_CASES

# --help and --version answer on standard output, whatever else is on the line; after a command, with
# that command's usage only
"$cli" --help > help.txt 2> err.txt
check "--help exit 0" test $? -eq 0
check "--help on standard output only" test ! -s err.txt
for synopsis in "dump FILE" "convert IN OUT" "import JSON OUT" "info FILE" "diff OLD NEW" "check FILE"; do
  check "--help: $synopsis" grep -q "^  quillon-cli $synopsis " help.txt
done
for args in "info new.dan --help" "--help info" "-h info" "--format dan info --help"; do
  "$cli" $args > info-help.txt 2> err.txt
  check "'$args': exit 0" test $? -eq 0 -a ! -s err.txt
  check "'$args': info's usage" test "$(head -1 info-help.txt)" = "usage: quillon-cli info [OPTION...] FILE"
  check "'$args': info's description" grep -qx '  a short summary of FILE' info-help.txt
  check "'$args': no other command" bash -c '! grep -q "quillon-cli dump" info-help.txt'
done
"$cli" check --help > check-help.txt
check "a command's usage: its own options" grep -q '^  --pictures DIR ' check-help.txt
check "a command's usage: those every command takes" grep -q '^  --format ' check-help.txt
check "a command's usage: not another's" bash -c '! grep -q -- "--xlsx" check-help.txt'
"$cli" dump --version > version.txt
check "--version exit 0" test $? -eq 0
check "--version" grep -qxE 'quillon-cli [0-9]+(\.[0-9]+)+' version.txt

# "-" reads the standard input, its type told by --format or its contents, or writes the standard output;
# "--" ends the options
"$cli" dump - < new.dan > stdin.json; check "dump -: exit 0" test $? -eq 0
"$cli" dump new.dan > file.json; check "dump -: as the file" cmp -s stdin.json file.json
"$cli" dump --format dan - < new.dan | cmp -s - file.json; check "dump --format dan -" test $? -eq 0
printf 'not a database' | "$cli" dump - > /dev/null 2> err.txt; check "dump - of no known type: 2" test $? -eq 2
check "dump - of no known type: said" grep -qx 'quillon-cli: cannot tell the file type of -; use --format' err.txt
"$cli" dump - < /dev/null > /dev/null 2> err.txt; check "dump - of nothing: 2" test $? -eq 2
"$cli" convert - - < old.dan > conv-stdout.dan; check "convert - -: exit 0" test $? -eq 0
check "convert - -: as convert of files" cmp -s conv-stdout.dan conv.dan
check "convert to -: no file named -" test ! -e ./-
"$cli" import - imp-stdin.dan < old.json; check "import -: as import of the file" cmp -s imp-stdin.dan imp.dan
"$cli" import old.json - | cmp -s - imp.dan; check "import to -" test $? -eq 0
"$cli" check - < new.dan; check "check -: no problems" test $? -eq 0
"$cli" check --format dan - < twice.dan > chk.txt; check "check -: problems, 1" test $? -eq 1
check "check -: the problems named" test "$("$cli" check twice.dan)" = "$(cat chk.txt)"
"$cli" diff old.dan - < conv.dan; check "diff with -: the same" test $? -eq 0
"$cli" diff - new.dan < old.dan > /dev/null; check "diff with -: differ" test $? -eq 1
"$cli" export --csv - < new.dan > stdin.csv && "$cli" export --csv new.dan > file.csv
check "export -" cmp -s stdin.csv file.csv
"$cli" export --xlsx - new.dan > stdout.xlsx && "$cli" export --xlsx file.xlsx new.dan
check "export --xlsx -: a book" test "$(head -c 2 stdout.xlsx)" = PK
check "export --xlsx -: the book's rows" cmp -s <("$cli" import-csv --dry-run --update stdout.xlsx new.dan) \
  <("$cli" import-csv --dry-run --update file.xlsx new.dan)
cp new.dan csv-target.dan
"$cli" import-csv - csv-target.dan < file.csv; check "import-csv -: exit 0" test $? -eq 0
check "import-csv -: the rows added" test "$("$cli" info csv-target.dan | grep -c .)" -ge 1 -a \
  "$("$cli" dump csv-target.dan | grep -c '"typeName": "KS156A"')" -eq 2
cp new.dan ./-file.dan
"$cli" info -- -file.dan > /dev/null; check "-- ends the options" test $? -eq 0
"$cli" dump -- - < new.dan | cmp -s - file.json; check "-- then -: the standard input" test $? -eq 0
"$cli" dump --format dan -- --help > out.txt 2> err.txt
check "-- then --help: a file's name" grep -q '^quillon-cli: cannot open --help: ' err.txt
check "-- then --help: no usage" test ! -s out.txt

# diff: exit 0 for the same records, 1 when they differ, 2 on trouble; an old file is compared as converted
"$cli" diff old.dan conv.dan > d.txt 2>&1
check "diff of a file and its conversion: 0" test $? -eq 0
check "diff of the same records prints nothing" test ! -s d.txt
"$cli" diff old.dan new.dan > d.txt
check "diff of differing files: 1" test $? -eq 1
check "diff: removed" grep -qx 'удалён № 1 «BZX55C3V3»' d.txt
check "diff: added" grep -qx 'добавлен № 1 «KS156A»' d.txt
check "diff: header" grep -qx 'заголовок: «Код» (databaseCode): 9 -> 5' d.txt
check "diff: counts" grep -qx 'добавлено 1, удалено 2, изменено 0, заголовок изменён' d.txt
"$cli" diff --json old.dan new.dan > d.json
check "diff --json: 1" test $? -eq 1
check "diff --json: a record" grep -q '"change": "removed"' d.json
check "diff --json: not the same" grep -q '"same": false' d.json
"$cli" diff old.dan absent.dan 2> err.txt; check "diff of a missing file: 2" test $? -eq 2
check "diff names the missing file" grep -q absent.dan err.txt
head -c 30 new.dan > cut.dan
"$cli" diff new.dan cut.dan 2> /dev/null; check "diff of a cut file: 2" test $? -eq 2
"$cli" diff new.dan prices.pl 2> /dev/null; check "diff of two types: 2" test $? -eq 2
"$cli" diff new.dan > /dev/null 2>&1; check "diff of one file: 2" test $? -eq 2
"$cli" dump --json new.dan > /dev/null 2>&1; check "an option of another command: 2" test $? -eq 2

# check: one line per problem, exit 0 clean, 1 with problems, 2 on trouble
"$cli" check new.dan > c.txt; check "check of a clean file: 0" test $? -eq 0
check "check of a clean file prints nothing" test ! -s c.txt
{ str TSR28; str SPECIFIC_DAN_STAB; int 2; int 5; stab KS156A A new; stab KS156A " A" new; } > bad.dan
"$cli" check bad.dan > c.txt; check "check of a faulty file: 1" test $? -eq 1
check "check: duplicate" grep -qx '№ 2 «KS156A»: duplicate: такое название типа уже есть у № 1' c.txt
check "check: spaces" grep -qx '№ 2 «KS156A»: spaces: «Аналог» (analog): в значении " A" пробелы в начале или в конце' c.txt
"$cli" check --json bad.dan > c.json; check "check --json: 1" test $? -eq 1
check "check --json: rule" grep -q '"rule": "duplicate"' c.json
check "check --json: count" grep -q '"count": 2' c.json
"$cli" check --pictures "$work/absent" new.dan 2> /dev/null; check "check with no pictures folder: 2" test $? -eq 2
if [ "$(id -u)" -ne 0 ]; then  # root reads any folder
  mkdir -p pics/closed && chmod 000 pics/closed
  "$cli" check --pictures pics new.dan 2> err.txt; check "check with a folder it cannot read: 2" test $? -eq 2
  check "the folder named" grep -q "cannot read the folder pics/closed: Permission denied" err.txt
  chmod 755 pics/closed
fi
# control characters of a file's texts reach the terminal escaped, C1 controls and DEL as well
{ str TSR28; str SPECIFIC_DAN_STAB; int 1; int 5; stab $'K\x98S\x7f\e' A new; } > ctl.dan
"$cli" check ctl.dan > c.txt
check "check escapes C1 and DEL" grep -qF '№ 1 «K\u0098S\u007f\u001b»: control-characters' c.txt
"$cli" diff new.dan ctl.dan > d.txt
check "diff escapes C1 and DEL" grep -qxF 'добавлен № 1 «K\u0098S\u007f\u001b»' d.txt
check "no raw C1 or DEL" bash -c "! LC_ALL=C grep -q \$'\x7f\|\xc2\x98' c.txt d.txt"
"$cli" check cut.dan 2> /dev/null; check "check of a cut file: 2" test $? -eq 2

# CSV: export then import-csv gives back every record byte for byte, header included: into a new file like
# the original (--kind alone gives code 0, and an Arduino file the kind's empty tag), and as an update of the
# original, which changes nothing. An old layout comes back as convert writes it.
header_size() { local t s; t=$(od -An -tu1 -N1 "$1"); s=$(od -An -tu1 -j$((1 + t)) -N1 "$1"); echo $((t + s + 10)); }
for f in new old diod26 tranz var31 optp46 foto10 korpus38 dergpred41 perekl10 pin12 smd14 cn00 ms21 mk13 ar; do
  sig=$("$cli" info $f.dan 2> /dev/null | sed -n 's/^kind: .*(\(.*\))$/\1/p')
  "$cli" convert $f.dan csv-conv.dan 2> /dev/null && "$cli" export $f.dan --csv > $f.csv 2> /dev/null
  rm -f csv-back.dan && "$cli" import-csv $f.csv csv-back.dan --kind "$sig"
  check "$f: import-csv --kind (export --csv) == convert but the header" \
    cmp -s -i "$(header_size csv-conv.dan):$(header_size csv-back.dan)" csv-conv.dan csv-back.dan
  rm -f csv-back.dan && "$cli" import-csv $f.csv csv-back.dan --like $f.dan 2> /dev/null
  check "$f: import-csv --like (export --csv) == convert" cmp -s csv-conv.dan csv-back.dan
  cp csv-conv.dan csv-upd.dan && "$cli" import-csv --update $f.csv csv-upd.dan > upd.txt 2> /dev/null
  check "$f: import-csv --update (export --csv) onto itself: no change" cmp -s csv-conv.dan csv-upd.dan
  check "$f: import-csv --update: nothing listed" test ! -s upd.txt
done
# The same for every element database of the fuzzing corpus, each kind as the handbook's own files hold it.
for fixture in "$corpus"/*.dan; do
  "$cli" info "$fixture" 2> /dev/null | grep -q '^kind: ' || continue
  n=$(basename "$fixture")
  "$cli" convert "$fixture" fx-conv.dan 2> /dev/null && "$cli" export "$fixture" --csv > fx.csv 2> /dev/null
  rm -f fx-back.dan && "$cli" import-csv fx.csv fx-back.dan --like "$fixture" 2> /dev/null
  check "$n: import-csv --like (export --csv) == convert" cmp -s fx-conv.dan fx-back.dan
  cp fx-conv.dan fx-upd.dan && "$cli" import-csv --update fx.csv fx-upd.dan > /dev/null 2>&1
  check "$n: import-csv --update (export --csv) onto itself: no change" cmp -s fx-conv.dan fx-upd.dan
done
# The same through an Excel book: the records come back as through CSV. A book never replaces a database.
for f in new old diod26 tranz var31 optp46 foto10 korpus38 dergpred41 perekl10 pin12 smd14 cn00 ms21 mk13 ar; do
  sig=$("$cli" info $f.dan 2> /dev/null | sed -n 's/^kind: .*(\(.*\))$/\1/p')
  rm -f csv-back.dan book-back.dan && "$cli" import-csv $f.csv csv-back.dan --kind "$sig"
  "$cli" export $f.dan --xlsx $f.xlsx 2> /dev/null && "$cli" import-csv $f.xlsx book-back.dan --kind "$sig"
  check "$f: import-csv(export --xlsx) == import-csv(export --csv)" cmp -s csv-back.dan book-back.dan
done
check "export --xlsx writes a book" grep -q "xl/workbook.xml" new.xlsx

# Tables of a few KB that expand to gigabytes: refused at once, nothing written. The zip is made from
# gzip's deflate stream and its CRC (no zip tool needed): zipof OUT NAME FILE [NAME FILE]...
le() { local n=$1 b=$2 k; for ((k = 0; k < b; k++)); do printf "\\x$(printf %02x $(((n >> (8 * k)) & 255)))"; done; }
zipof() {
  local out=$1 central="$1.cd" offset=0 count=0 name file gz size csize; shift
  : > "$out"; : > "$central"
  while [ $# -gt 0 ]; do
    name=$1 file=$2; shift 2
    gzip -n -c "$file" > "$file.gz"; size=$(stat -c %s "$file"); csize=$(($(stat -c %s "$file.gz") - 18))
    { printf 'PK\x03\x04'; le 20 2; le 0 2; le 8 2; le 0 4; tail -c 8 "$file.gz" | head -c 4; le $csize 4; le $size 4
      le ${#name} 2; le 0 2; printf %s "$name"; tail -c +11 "$file.gz" | head -c $csize; } >> "$out"
    { printf 'PK\x01\x02'; le 20 2; le 20 2; le 0 2; le 8 2; le 0 4; tail -c 8 "$file.gz" | head -c 4; le $csize 4
      le $size 4; le ${#name} 2; le 0 12; le $offset 4; printf %s "$name"; } >> "$central"
    offset=$(stat -c %s "$out"); count=$((count + 1))
  done
  local cd=$(stat -c %s "$central")
  { cat "$central"; printf 'PK\x05\x06'; le 0 4; le $count 2; le $count 2; le $cd 4; le $offset 4; le 0 2; } >> "$out"
}
odsof() {  # odsof OUT ROWS: an ods table of one sheet
  printf application/vnd.oasis.opendocument.spreadsheet > mimetype.txt
  printf '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet><table:table>%s</table:table></office:spreadsheet></office:body></office:document-content>' "$2" > content.xml
  zipof "$1" mimetype mimetype.txt content.xml content.xml
}
cell() { printf '<table:table-cell table:number-columns-repeated="%s"><text:p>%s</text:p></table:table-cell>' "$2" "$1"; }
mib=$(head -c 1048576 /dev/zero | tr '\0' x)
odsof ok.ods "<table:table-row>$(cell typeName 1)</table:table-row><table:table-row table:number-rows-repeated=\"2\">$(cell KS156A 1)</table:table-row>"
rm -f ods.dan && "$cli" import-csv ok.ods ods.dan --kind SPECIFIC_DAN_STAB 2> /dev/null
check "import-csv of a hand-made ods" grep -q "elements: 2" <("$cli" info ods.dan 2> /dev/null)
odsof header-bomb.ods "<table:table-row>$(cell "$mib" 4095)</table:table-row>"
odsof repeat-bomb.ods "<table:table-row>$(cell typeName 1)</table:table-row><table:table-row table:number-rows-repeated=\"1000\">$(cell "$mib" 1)</table:table-row>"
odsof budget-bomb.ods "<table:table-row>$(cell typeName 1)$(cell analog 1)</table:table-row><table:table-row table:number-rows-repeated=\"1000000\">$(cell "${mib:0:30000}" 2)</table:table-row>"
for bomb in header-bomb:"ячейка A заголовка длиннее 1024 байт" repeat-bomb:"Строка 2, столбец «typeName»: в ячейке 1048576 знаков" \
            budget-bomb:"Строка 3: таблица раскрывается больше чем в 512 МиБ текста"; do
  f=${bomb%%:*}.ods
  check "$f is small" test "$(stat -c %s $f)" -lt 4096
  cp new.dan bomb.dan
  timeout 10 "$cli" import-csv $f bomb.dan 2> err.txt; check "import-csv $f: 1" test $? -eq 1
  check "import-csv $f: why" grep -q "${bomb#*:}.*; ничего не записано" err.txt
  check "import-csv $f: OUT as it was" cmp -s new.dan bomb.dan
done
# A table within the budget that needs more memory than there is: said, and nothing written.
odsof heavy.ods "<table:table-row>$(cell typeName 1)</table:table-row><table:table-row table:number-rows-repeated=\"16000\">$(cell "${mib:0:30000}" 1)</table:table-row>"
if [ "$sanitized" != ON ]; then
  cp new.dan heavy.dan
  (ulimit -v 400000; "$cli" import-csv heavy.ods heavy.dan 2> err.txt); check "import-csv out of memory: 1" test $? -eq 1
  check "import-csv out of memory: said" grep -qx "quillon-cli: heavy.ods: not enough memory to read it; nothing written" err.txt
  check "import-csv out of memory: OUT as it was" cmp -s new.dan heavy.dan
fi
rm -f csv-back.dan book-back.dan && "$cli" import-csv tranz.csv csv-back.dan --kind SPECIFIC_DAN_TRANZ
"$cli" export tranz.dan --xlsx raw.xlsx --raw 2> /dev/null && "$cli" import-csv raw.xlsx book-back.dan --kind SPECIFIC_DAN_TRANZ
check "import-csv(export --xlsx --raw) == import-csv(export --csv)" cmp -s csv-back.dan book-back.dan
check "export --xlsx --raw: another book than the person's" bash -c '! cmp -s raw.xlsx tranz.xlsx'
"$cli" export tranz.dan --csv --raw > /dev/null 2>&1; check "export --csv --raw: 2" test $? -eq 2
cp new.dan keep.dan
"$cli" export new.dan --xlsx new.dan 2> err.txt; check "export --xlsx onto a database: 1" test $? -eq 1
check "export --xlsx onto a database: unchanged" cmp -s new.dan keep.dan
"$cli" export new.dan --csv --xlsx both.xlsx > /dev/null 2>&1; check "export --csv --xlsx: 2" test $? -eq 2
"$cli" export tranz.dan --csv --family BT --excel > bt.csv
check "export --excel: mark and ';'" grep -q $'^\xEF\xBB\xBFtypeName;family;' bt.csv
check "export --family: its elements only" test "$(wc -l < bt.csv)" -eq 2
cp new.dan into.dan && "$cli" import-csv old.csv into.dan
check "import-csv adds to OUT" grep -q "elements: 3" <("$cli" info into.dan 2> /dev/null)
"$cli" import-csv old.csv into.dan 2> err.txt; check "import-csv of namesakes: 0" test $? -eq 0
check "import-csv of namesakes: added" grep -q "elements: 5" <("$cli" info into.dan 2> /dev/null)
check "import-csv of namesakes: listed once" \
  grep -qx 'note: old.csv: 2 type name(s) held already or repeated, added as namesakes: "BZX55C3V3", "D814A"' err.txt
# --update: the rows' changed fields (namesakes in order), the new rows added, the lines diff prints
cp new.dan upd.dan
{ echo "typeName,analog"; echo "KS156A,B"; echo "KS156A,C"; } > upd.csv
"$cli" import-csv --update --dry-run upd.csv upd.dan > upd.txt; check "import-csv --dry-run: 0" test $? -eq 0
check "import-csv --dry-run: changes listed" diff - upd.txt <<< $'изменён № 1 «KS156A»: «Аналог» (analog): "A" -> "B"\nдобавлен № 2 «KS156A»'
check "import-csv --dry-run: nothing written" cmp -s new.dan upd.dan
"$cli" import-csv --update upd.csv upd.dan > /dev/null 2>&1
"$cli" dump upd.dan > upd.json
check "import-csv --update: changed and added" test "$(grep -c '"analog": "[BC]"' upd.json)" -eq 2
check "import-csv --update: the missing columns kept, or the form's defaults" test "$(grep -c '"uNom": "3.3"' upd.json)" -eq 1
{ echo "typeName"; echo "KS156A"; } > one.csv
"$cli" import-csv --update --delete-missing one.csv upd.dan > upd.txt
check "import-csv --delete-missing" diff - upd.txt <<< 'удалён № 2 «KS156A»'
"$cli" import-csv --delete-missing one.csv upd.dan 2> /dev/null; check "--delete-missing without --update: 2" test $? -eq 2
"$cli" import-csv --update one.csv absent.dan 2> /dev/null; check "--update of a missing OUT: 2" test $? -eq 2
"$cli" import-csv --like new.dan one.csv upd.dan 2> /dev/null; check "--like onto an existing OUT: 2" test $? -eq 2
# an update from one family's export touches that family's namesake only, and each change names its family
printf 'typeName,family,analog\r\nX,OT,u\r\nX,DIG,d\r\n' > fam.csv
rm -f fam.dan && "$cli" import-csv fam.csv fam.dan --kind SPECIFIC_DAN_TRANZ 2> /dev/null
"$cli" export fam.dan --csv --family DIG | sed 's/^\(X,DIG,[^,]*,[^,]*,[^,]*,\)d,/\1n,/' > dig.csv
"$cli" import-csv dig.csv fam.dan --update > upd.txt 2> /dev/null; check "update of a family's export: 0" test $? -eq 0
check "update of a family's export: its family named" grep -q '^семейство «DIG»: .*№ 2 «X»' upd.txt
check "update of a family's export: one change" test "$(wc -l < upd.txt)" -eq 1
"$cli" dump fam.dan > fam.json
check "update of a family's export: the namesake of another family kept" grep -q '"analog": "u"' fam.json
"$cli" import-csv one.csv fam.dan --update 2> err.txt; check "update without the family column: 1" test $? -eq 1
printf 'typeName,analog\r\nX,w\r\n' > ot.csv
"$cli" import-csv ot.csv fam.dan --update --family OT --dry-run > upd.txt; check "update --family: 0" test $? -eq 0
check "update --family: its elements only" grep -q '^семейство «OT»: .*№ 1 «X»' upd.txt
# a UTF-8 table with one Windows-1251 byte is refused at its row, not read as Windows-1251
{ printf 'typeName,analog\r\nЖук,a\r\nX,\xc6\r\n'; } > mixed.csv
"$cli" import-csv mixed.csv mixed.dan --kind SPECIFIC_DAN_STAB 2> err.txt; check "mixed encodings: 1" test $? -eq 1
check "mixed encodings: the row named" grep -q "Строка 3, столбец «analog»" err.txt
check "mixed encodings: no OUT" test ! -e mixed.dan
sed 's/^KS156A,A,/KS156A,A,"x/' new.csv > quote.csv
"$cli" import-csv quote.csv fresh.dan --kind SPECIFIC_DAN_STAB 2> err.txt; check "stray quote: 1" test $? -eq 1
check "stray quote: no OUT" test ! -e fresh.dan
"$cli" export new.dan > /dev/null 2>&1; check "export without --csv: 2" test $? -eq 2
"$cli" export tranz.dan --csv --family XX 2> err.txt; check "export of an unknown family: 2" test $? -eq 2
check "the kind's families named" grep -q "BT, PT, OT, DIG, SVCH_GAAS_P" err.txt
"$cli" import-csv old.csv absent.dan 2> /dev/null; check "import-csv to a new OUT without --kind: 2" test $? -eq 2

# a read-only OUT is refused, root or not, and replaced only with --force, keeping its mode
cp new.dan ro.dan && chmod 444 ro.dan
for args in "convert old.dan ro.dan" "import old.json ro.dan" "import-csv old.csv ro.dan"; do
  "$cli" $args 2> err.txt; check "$args: 1" test $? -eq 1
  check "$args: said" grep -qx 'quillon-cli: ro.dan is read-only' err.txt
  check "$args: OUT kept" cmp -s new.dan ro.dan
done
"$cli" convert --force old.dan ro.dan; check "convert --force: 0" test $? -eq 0
check "convert --force replaces" cmp -s conv.dan ro.dan
check "convert --force keeps the mode" test "$(stat -c %a ro.dan)" = 444
"$cli" import-csv --force new.csv ro.dan; check "import-csv --force: 0" test $? -eq 0
check "import-csv --force adds" grep -q "elements: 3" <("$cli" info ro.dan 2> /dev/null)

# an editor holding OUT refuses the commands that write it, unless --force; a run of quillon-cli holding it
# is waited for, so that two import-csv runs at once keep the rows of both
hold() {  # hold FILE PROGRAM: FILE's lock taken as that program takes it, on descriptor 9 of this shell
  exec 9> ".$1.quillon-lock" && flock -n 9 && printf '%s\n%s\n%s\n%s\n' $$ "$(uname -n)" "${USER-}" "$2" >&9
}
cp new.dan held.dan && hold held.dan quillon
for args in "convert old.dan held.dan" "import old.json held.dan" "import-csv old.csv held.dan"; do
  "$cli" $args 2> err.txt; check "$args while held: 1" test $? -eq 1
  check "$args while held: said" \
    grep -qx "quillon-cli: held.dan is open in Quillon (process $$); close it there, or use --force" err.txt
  check "$args while held: OUT kept" cmp -s new.dan held.dan
done
"$cli" convert --force old.dan held.dan 2> /dev/null; check "convert --force while held: 0" test $? -eq 0
check "convert --force while held: written" cmp -s conv.dan held.dan
exec 9>&-
sed 's/^KS156A,/RUN1,/' new.csv > run1.csv && sed 's/^KS156A,/RUN2,/' new.csv > run2.csv
cp new.dan runs.dan && hold runs.dan quillon-cli
"$cli" import-csv run1.csv runs.dan 2> run1.txt 9>&- & one=$!
"$cli" import-csv run2.csv runs.dan 2> run2.txt 9>&- & two=$!
# both started and waiting before the lock is let go (bounded, in case one never waits)
for _ in $(seq 400); do
  [ "$(grep -l "waiting for quillon-cli (process $$)" run1.txt run2.txt | wc -l)" -eq 2 ] && break
  sleep 0.05
done
exec 9>&-
wait $one; check "import-csv run 1: 0" test $? -eq 0
wait $two; check "import-csv run 2: 0" test $? -eq 0
"$cli" dump runs.dan > runs.json 2> /dev/null
check "both runs' rows kept" grep -q '"RUN1"' runs.json
check "both runs' rows kept (2)" grep -q '"RUN2"' runs.json
check "no lock file left" test ! -e .runs.dan.quillon-lock

# merge: OURS's and THEIRS's changes into OUT; exit 0 written, 1 conflicts (OUT untouched), 2 trouble
zen() { str TSR28; str SPECIFIC_DAN_STAB; int $#; int 5; for r in "$@"; do stab "${r%%:*}" "${r#*:}" new; done; }
zen A:a B:b > base.dan; zen A:x B:b > ours.dan; zen A:a B:b C:c > theirs.dan; zen A:x B:b C:c > both.dan
zen A:y B:b > other.dan
"$cli" merge base.dan ours.dan theirs.dan -o out.dan; check "merge: 0" test $? -eq 0
check "merge: both sides' changes" cmp -s out.dan both.dan
"$cli" merge base.dan ours.dan theirs.dan -o - > merged-stdout.dan; check "merge -o -" cmp -s merged-stdout.dan both.dan
cp ours.dan self.dan && "$cli" merge base.dan self.dan theirs.dan --output self.dan
check "merge: OUT may be OURS" cmp -s self.dan both.dan
"$cli" merge base.dan ours.dan base.dan -o out.dan; check "merge: THEIRS unchanged gives OURS" cmp -s out.dan ours.dan
cp ours.dan kept.dan
"$cli" merge base.dan kept.dan other.dan -o kept.dan > out.txt 2> err.txt; check "merge conflict: 1" test $? -eq 1
check "merge conflict listed" grep -qxF 'конфликт: «A», поле «Аналог» (analog): общий предок "a", наше "x", их "y"' err.txt
check "merge conflict: the way out" grep -qxF 'quillon-cli: «kept.dan» не объединён: конфликтов 1, файл оставлен как был. Разрешите их в редакторе (Файл → Объединить…) или командой quillon-cli merge --prefer ours|theirs' err.txt
check "merge conflict: OUT untouched" cmp -s kept.dan ours.dan
check "merge conflict: nothing on standard output" test ! -s out.txt
"$cli" merge base.dan ours.dan other.dan -o fresh.dan 2> /dev/null; check "merge conflict: no OUT" test ! -e fresh.dan
"$cli" merge --prefer theirs base.dan ours.dan other.dan -o p.dan 2> err.txt; check "merge --prefer: 0" test $? -eq 0
check "merge --prefer: the choice listed" grep -qxF 'выбрано их: «A», поле «Аналог» (analog): общий предок "a", наше "x", их "y"' err.txt
check "merge --prefer theirs" cmp -s p.dan other.dan
"$cli" merge --prefer ours base.dan ours.dan other.dan -o p.dan 2> /dev/null; check "merge --prefer ours" cmp -s p.dan ours.dan
"$cli" merge --prefer both base.dan ours.dan other.dan -o p.dan 2> /dev/null; check "merge --prefer both: 2" test $? -eq 2
# a code in conflict is shown as its text, as diff shows it
purpose() { str TSR28; str SPECIFIC_DAN_STAB; int 1; int 5
  str A; str a; str SOD80; str sch; for v in 3.3 3.1 3.5 100 1 500 5 28 0.05 -0.05 25 "$1" E ST; do str "$v"; done; }
purpose OB > pb.dan; purpose PR > po.dan; purpose XX > pt.dan
"$cli" merge pb.dan po.dan pt.dan -o px.dan 2> err.txt
check "merge: a code as its text" grep -qxF 'конфликт: «A», поле «Назначение» (purpose): общий предок "Общего назначения" (OB), наше "Прецизионные" (PR), их "XX"' err.txt
# namesakes OURS changed alike, one of which THEIRS edited: not guessed, a conflict
zen X:a X:b > nb.dan; zen X:c X:d > no.dan; zen X:e X:b > nt.dan; cp no.dan nx.dan
"$cli" merge nb.dan nx.dan nt.dan -o nx.dan 2> err.txt; check "merge of namesakes it cannot tell apart: 1" test $? -eq 1
check "merge of namesakes: the conflict" grep -qxF 'конфликт: «X»: одноимённые не различить: какой из них изменён или удалён, не ясно' err.txt
check "merge of namesakes: OUT untouched" cmp -s nx.dan no.dan
"$cli" merge --json base.dan ours.dan theirs.dan -o j.dan > m.json; check "merge --json: 0" test $? -eq 0
check "merge --json: THEIRS's record" grep -q '"index": 2, "typeName": "C", "change": "added"' <(tr -d '\n' < m.json | tr -s ' ')
check "merge --json: written" grep -q '"written": true' m.json
"$cli" merge --json base.dan ours.dan other.dan -o j2.dan > m.json 2> /dev/null; check "merge --json conflict: 1" test $? -eq 1
check "merge --json: the conflict" grep -q '"field": "analog", "caption": "Аналог", "base": "a", "ours": "x", "theirs": "y"' \
  <(tr -d '\n' < m.json | tr -s ' ')
check "merge --json: not written" grep -q '"written": false' m.json
"$cli" merge base.dan ours.dan theirs.dan 2> /dev/null; check "merge without OUT: 2" test $? -eq 2
"$cli" merge base.dan absent.dan theirs.dan -o out.dan 2> err.txt; check "merge of a missing file: 2" test $? -eq 2
check "merge names the missing file" grep -q absent.dan err.txt
"$cli" merge base.dan diod26.dan theirs.dan -o out.dan 2> err.txt; check "merge of two kinds: 2" test $? -eq 2
"$cli" merge base.dan ours.dan prices.pl -o out.dan 2> /dev/null; check "merge of two types: 2" test $? -eq 2
head -c 40 ours.dan > cut.dan; "$cli" merge base.dan cut.dan theirs.dan -o out.dan 2> /dev/null
check "merge of a cut file: 2" test $? -eq 2
cp base.dan noname && cp ours.dan noname2 && cp theirs.dan noname3
"$cli" merge noname noname2 noname3 -o noname4; check "merge tells the type by the contents" cmp -s noname4 both.dan
cp ours.dan ro-merge.dan && chmod 444 ro-merge.dan
"$cli" merge base.dan ours.dan theirs.dan -o ro-merge.dan 2> err.txt; check "merge onto a read-only OUT: 2" test $? -eq 2
check "merge onto a read-only OUT: said" grep -qx 'quillon-cli: ro-merge.dan is read-only' err.txt
"$cli" merge --force base.dan ours.dan theirs.dan -o ro-merge.dan; check "merge --force" cmp -s ro-merge.dan both.dan

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all CLI checks passed"
