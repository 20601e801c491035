#!/usr/bin/env bash
# quillon-cli's bash completion and manual offer what the program takes: the completion offers a command
# exactly the options it accepts, and the manual describes exactly the options the program has. Both are
# written from the program's tables when it is built; a template out of step with them stops the build.
# The user manual names every command and option, and the sample database is what its table makes.
set -u
cli=$1 doc=$2 completion=$3 manual=$4 templates=$5 source=$6
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
# Every command runs with every option it takes: git-setup --global writes the settings of this HOME only.
export HOME=$work XDG_CONFIG_HOME=$work/.config GIT_CONFIG_NOSYSTEM=1
failures=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then :; else echo "FAIL: $name"; failures=$((failures + 1)); fi
}
sorted() { [ $# -eq 0 ] || printf '%s\n' "$@" | sort | tr '\n' ' '; }

# What the usage lists: the commands, every option, and the commands some options are for ("diff, check:").
"$cli" --help > help.txt
mapfile -t commands < <(sed -n 's/^  quillon-cli \([a-z-]*\) .*/\1/p' help.txt)
mapfile -t options < <(sed -n '/^options:/,$s/^  \(--[a-z-]*\).*/\1/p' help.txt)
options+=(--help)  # the usage is its answer, and does not list it
for_commands() {
  awk -v o="$1" '$1 == o { a = substr($0, 38); if (match(a, /^[a-z-]+(, [a-z-]+)*: /)) print substr(a, 1, RLENGTH - 2); exit }' \
    help.txt | tr -d ,
}

# The completion, with the two helpers of bash-completion it calls standing in.
_init_completion() { cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD - 1]}; words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; }
_filedir() { COMPREPLY=("files:$*"); }
complete() { :; }
# shellcheck source=/dev/null
source "$completion"
offers() {  # offers WORD... : what the completion offers for the last word
  COMP_WORDS=(quillon-cli "$@"); COMP_CWORD=$#; COMPREPLY=()
  _quillon_cli
  sorted "${COMPREPLY[@]}"
}

check "commands offered" test "$(offers '')" = "$(sorted "${commands[@]}")"
# A dummy value for the options that take one, as the usage names it.
value() { sed -n "s/^  $1 \([^ ]*\) .*/\1/p" help.txt | sed 's/|.*//'; }
for command in "${commands[@]}"; do
  expected=()
  for option in "${options[@]}"; do
    takers=$(for_commands "$option")
    if [ -z "$takers" ] || [[ " $takers " == *" $command "* ]]; then expected+=("$option"); fi
    # and the program agrees: it refuses exactly the options not offered
    [ "$option" = --help ] || [ "$option" = --version ] && continue
    v=$(value "$option")
    "$cli" "$command" "$option" ${v:+"$v"} > /dev/null 2> err.txt < /dev/null
    if [[ " ${expected[*]} " == *" $option "* ]]; then
      check "$command takes $option" bash -c '! grep -q "takes no" err.txt'
    else
      check "$command refuses $option" grep -qx "quillon-cli: $command takes no $option" err.txt
    fi
  done
  check "$command: options offered" test "$(offers "$command" --)" = "$(sorted "${expected[@]}")"
  # and its own usage lists them, but the answers
  "$cli" "$command" --help > command-help.txt
  mapfile -t listed < <(sed -n '/^options:/,$s/^  \(--[a-z-]*\).*/\1/p' command-help.txt)
  check "$command --help: its options" test "$(sorted "${listed[@]}" --help --version)" = "$(sorted "${expected[@]}")"
  check "$command --help: its synopsis" grep -q "^usage: quillon-cli $command " command-help.txt
done

# Values: the file types the program knows, the kinds' signatures, folders, nothing for a family code.
for type in $(offers info --format ''); do
  "$cli" info --format "$type" absent 2> err.txt
  check "--format $type offered and taken" bash -c '! grep -q "unknown format" err.txt'
done
check "--format offers the types" test "$(offers info --format '')" = "$(sorted cod dan infover pl)"
printf 'typeName\r\n' > names.csv
kinds=$("$cli" import-csv --kind NONE names.csv new.dan 2>&1 | sed -n 's/.*; the kinds: //p' | tr -d ,)
check "--kind offers the kinds" test "$(offers import-csv --kind '')" = "$(sorted $kinds)"
check "--pictures offers folders" test "$(offers check --pictures '')" = "files:-d "
check "--family offers nothing" test -z "$(offers export --family '')"
check "a value is no command" test "$(offers --format dan '')" = "$(sorted "${commands[@]}")"

# The manual's options are the program's.
mapfile -t described < <(sed -n '/^# OPTIONS/,/^# /s/^\(\*-[a-z]\*, \)\{0,1\}\*\(--[a-z-]*\)\*.*/\2/p' "$manual")
check "the manual describes every option" test "$(sorted "${described[@]}")" = "$(sorted "${options[@]}")"
for command in "${commands[@]}"; do
  check "the user manual names $command" grep -q "quillon-cli $command\b" "$source/doc/manual.md"
done
for option in "${options[@]}"; do
  check "the user manual names $option" grep -q -- "$option\b" "$source/doc/manual.md"
done

"$cli" import-csv --kind SPECIFIC_DAN_TRANZ "$source/samples/transistors.csv" sample.dan 2> /dev/null
check "the sample database is its table's" cmp -s sample.dan "$source/samples/transistors.dan"

# A template out of step with the tables is refused, and nothing is written.
sed '/^@--excel$/d' "$templates/quillon-cli.1.scd" > lacking.scd
"$doc" man lacking.scd out.scd 2> err.txt; check "an option left out: refused" test $? -eq 1
check "the option left out named" grep -q "does not describe --excel" err.txt
sed 's/^@--excel$/@--exel/' "$templates/quillon-cli.1.scd" > misspelt.scd
"$doc" man misspelt.scd out.scd 2> err.txt; check "an unknown option: refused" test $? -eq 1
check "the unknown option named" grep -q "describes --exel, which is no option" err.txt
sed 's/@COMMANDS@/@COMMAND@/' "$templates/quillon-cli.bash" > unknown.bash
"$doc" bash unknown.bash out.bash 2> err.txt; check "an unknown word: refused" test $? -eq 1
check "the unknown word named" grep -q "@COMMAND@" err.txt
check "nothing written" test ! -e out.scd -a ! -e out.bash

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all completion and manual checks passed"
