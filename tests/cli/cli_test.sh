#!/usr/bin/env bash
# quillon-cli on small files: dump, convert, import, info, and the ways they fail.
set -u
cli=$1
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
{ str TSR01; str SPECIFIC_DAN_NOPE; int 0; int 0; } > unknown.dan
"$cli" dump unknown.dan > /dev/null 2> err.txt
check "unknown signature exit" test $? -eq 1
check "unknown signature named" grep -q SPECIFIC_DAN_NOPE err.txt
{ str TSR39; str SPECIFIC_DAN_KORPUS; int 0; int 0; } > korpus.dan
"$cli" dump korpus.dan > /dev/null 2> err.txt
check "kind without handler" grep -q KORPUS err.txt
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

# usage errors
"$cli" > /dev/null 2>&1; check "no command" test $? -eq 2
"$cli" frob a.dan > /dev/null 2>&1; check "unknown command" test $? -eq 2
"$cli" dump a.txt > /dev/null 2>&1; check "unknown type" test $? -eq 2
"$cli" dump new.dan --format xyz > /dev/null 2>&1; check "bad format" test $? -eq 2
"$cli" dump > /dev/null 2>&1; check "missing argument" test $? -eq 2

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all CLI checks passed"
