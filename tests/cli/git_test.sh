#!/usr/bin/env bash
# git with quillon-cli as the text converter of its diffs and the driver of its merges, in a repository of
# its own: git-setup, a clean merge of two branches' edits, a real conflict, and git diff.
set -u
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then :; else echo "FAIL: $name"; failures=$((failures + 1)); fi
}
# The user's and the system's settings stay out of it.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config GIT_CONFIG_NOSYSTEM=1 LC_ALL=C.UTF-8
mkdir -p "$HOME"
git config --global user.name Tester && git config --global user.email tester@example.org
git config --global init.defaultBranch main

# The program where a path needs quoting: the driver's command line is run by a shell, after git expands
# its % placeholders.
bin="$work/the 'bin' \$dir; \"q\" 100% %A"
mkdir "$bin"
prog="$bin/quillon-cli"
cp "$cli" "$prog"

str() { printf "\\x$(printf %02x ${#1})%s" "$1"; }
int() { printf "\\x$(printf %02x "$1")\\x00\\x00\\x00"; }
stab() {  # one zener diode: NAME ANALOG [UMAX]
  str "$1"; str "$2"; str SOD80; str sch
  for v in 3.3 3.1 "${3:-3.5}" 100 1 500 5 28 0.05 -0.05 25 OB E ST; do str "$v"; done
}
zen() {  # the records as NAME:ANALOG[:UMAX]
  str TSR28; str SPECIFIC_DAN_STAB; int $#; int 5
  for r in "$@"; do IFS=: read -r name analog umax <<< "$r"; stab "$name" "$analog" "$umax"; done
}

mkdir "$work/repo" && cd "$work/repo" && git init -q
# --print writes nothing
"$prog" git-setup --print > ../printed.txt; check "git-setup --print: 0" test $? -eq 0
check "--print: the attributes" grep -qx '\*.\[dD\]\[aA\]\[nN\] diff=quillon-dan merge=quillon-dan' ../printed.txt
check "--print: the driver" grep -qF "merge.quillon-dan.driver " ../printed.txt
check "--print: no attributes written" test ! -e .gitattributes
check "--print: no settings made" test -z "$(git config --get merge.quillon-dan.driver)"
"$prog" git-setup > /dev/null; check "git-setup: 0" test $? -eq 0
check "git-setup: the attributes printed are written" \
  cmp -s .gitattributes <(sed -n '2,/^# settings/p' ../printed.txt | sed '$d')
check "git-setup: the settings printed are made" test "$(git config --get merge.quillon-dan.driver)" = \
  "$(sed -n "s/^git config --local merge.quillon-dan.driver //p" ../printed.txt | bash -c 'eval "printf %s $(cat)"')"
check "the driver: the program's path quoted, its % doubled, the file's path asked for" test \
  "$(git config --get merge.quillon-dan.driver)" = \
  "'$work/the '\\''bin'\\'' \$dir; \"q\" 100%% %%A/quillon-cli' merge --format dan --name %P %O %A %B -o %A"
"$prog" git-setup > /dev/null
check "git-setup again adds nothing" test "$(grep -c quillon-cod .gitattributes)" -eq 1
(cd "$work" && "$prog" git-setup > /dev/null 2> err.txt); check "git-setup outside a repository: 1" test $? -eq 1
check "outside a repository: said in its own words" \
  grep -qx "quillon-cli: not in a git repository; run it inside one, or use --global" "$work/err.txt"
check "outside a repository: git's words kept out" test "$(wc -l < "$work/err.txt")" -eq 1
"$prog" git-setup --global > /dev/null; check "git-setup --global: 0" test $? -eq 0
check "--global: the user's attributes" grep -q 'merge=quillon-pl' "$XDG_CONFIG_HOME/git/attributes"
check "--global: the user's settings" test -n "$(git config --global --get diff.quillon-pl.textconv)"

# A file whose name needs quoting too.
db="Zener's list.dan"
zen A:a B:b C:c > "$db"
git add .gitattributes "$db" && git commit -qm base
git checkout -qb theirs && zen A:a B:b2 C:c D:d > "$db" && git commit -qam "theirs: B changed, D added"
git checkout -q main && zen A:a1 B:b C:c > "$db" && git commit -qam "ours: A changed"
git merge -q theirs -m merged > ../merge.txt 2>&1; check "git merge of different records: clean" test $? -eq 0
git show main^1:"$db" > ../ours.dan; git show theirs:"$db" > ../theirs.dan
git show "$(git merge-base main^1 theirs)":"$db" > ../base.dan
"$cli" check "$db"; check "the merged file checks clean" test $? -eq 0
check "against OURS: THEIRS's changes" cmp -s <("$cli" diff ../ours.dan "$db") <("$cli" diff ../base.dan ../theirs.dan)
check "against THEIRS: OURS's changes" cmp -s <("$cli" diff ../theirs.dan "$db") <("$cli" diff ../base.dan ../ours.dan)
check "a merge was made" test "$(git rev-list --count HEAD)" -eq 4

# git diff and git log -p show fields; a hunk's header names the record it starts in
git diff HEAD^1 HEAD -- "$db" > ../diff.txt
check "git diff: a field's change" grep -qx '+      "analog": "b2",' ../diff.txt
check "git diff: the old value" grep -qx -- '-      "analog": "b",' ../diff.txt
check "git log -p: fields" grep -q '^+      "analog": "a1",' <(git log -p -1 main^1 -- "$db")
zen A:a1 B:b2 C:c:3.6 D:d > "$db"
check "git diff: the hunk header names the record" grep -qx '@@ -[0-9,]* +[0-9,]* @@ C' <(git diff -- "$db")
git checkout -q -- "$db"

# A real conflict: git's conflict state, OURS in the working tree, the conflict on standard error
git checkout -qb other && zen A:q B:b2 C:c D:d > "$db" && git commit -qam "other: A"
git checkout -q main && zen A:p B:b2 C:c D:d > "$db" && git commit -qam "ours: A again"
git show HEAD:"$db" > ../ours2.dan
git merge other -m conflict > ../merge.txt 2>&1; check "git merge of one field changed twice: conflict" test $? -ne 0
check "the path unmerged" test "$(git diff --name-only --diff-filter=U)" = "$db"
check "OURS kept" cmp -s "$db" ../ours2.dan
check "the conflict on standard error" grep -qxF 'конфликт: «A», поле «Аналог» (analog): общий предок "a1", наше "p", их "q"' ../merge.txt
check "the driver's last line: the file in the repository, and how to settle it" grep -qxF \
  "quillon-cli: «$db» не объединён: конфликтов 1, файл оставлен как был. Разрешите их в редакторе (Файл → Объединить…) или командой quillon-cli merge --prefer ours|theirs" ../merge.txt
git merge --abort

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all git checks passed"
