#!/usr/bin/env bash
# "cmake --install" puts the programs, the menu entry, the icons and the file types where the desktop looks,
# and the entry and the types agree.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/quillon bin/quillon-cli share/applications/quillon.desktop \
         share/icons/hicolor/scalable/apps/quillon.svg share/mime/packages/quillon.xml \
         share/man/man1/quillon.1.gz share/man/man1/quillon-cli.1.gz share/doc/quillon/manual.html \
         share/bash-completion/completions/quillon share/bash-completion/completions/quillon-cli; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
# The program's icon and each file type's in every size the desktop asks for, and scalable.
for size in 16 32 48 64 128 256; do
  for icon in apps/quillon mimetypes/application-x-quillon-database mimetypes/application-x-quillon-colour-code \
              mimetypes/application-x-quillon-price-list; do
    png=$prefix/share/icons/hicolor/${size}x${size}/$icon.png
    file -b "$png" 2>/dev/null | grep -q "PNG image data, $size x $size," || { echo "no $size px icon $icon"; exit 1; }
  done
done
for type in database colour-code price-list; do
  [ -f "$prefix/share/icons/hicolor/scalable/mimetypes/application-x-quillon-$type.svg" ] ||
    { echo "no scalable icon for $type"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/quillon.desktop"

# The manual names every command the program's usage lists, and the completion offers them.
for command in $("$prefix/bin/quillon-cli" --help | sed -n 's/^  quillon-cli \([a-z]*\) .*/\1/p'); do
  zgrep -qF "\\fB$command\\fR \\fI" "$prefix/share/man/man1/quillon-cli.1.gz" || { echo "the manual lacks $command"; exit 1; }
  grep -q "commands=\".*\b$command\b" "$prefix/share/bash-completion/completions/quillon-cli" ||
    { echo "the completion lacks $command"; exit 1; }
done
bash -n "$prefix/share/bash-completion/completions/quillon-cli"
bash -n "$prefix/share/bash-completion/completions/quillon"

# The install refreshed the MIME database: each extension names its type, and the entry opens each type.
globs=$prefix/share/mime/globs2
for pair in dan:application/x-quillon-database cod:application/x-quillon-colour-code \
            pl:application/x-quillon-price-list; do
  ext=${pair%%:*} type=${pair#*:}
  grep -q ":$type:\*\.$ext\$" "$globs" || { echo "no glob *.$ext for $type"; exit 1; }
  grep -q "^MimeType=.*$type;" "$prefix/share/applications/quillon.desktop" || { echo "entry lacks $type"; exit 1; }
done
grep -q '^Exec=quillon %f$' "$prefix/share/applications/quillon.desktop"

# A Perl script stays a Perl script where Quillon's types share the system's database (installed under /usr)
# and the desktop is a bare window manager, whose xdg-mime goes by the name before the contents.
system_types=/usr/share/mime/packages/freedesktop.org.xml
if ! command -v update-mime-database >/dev/null || ! command -v xdg-mime >/dev/null || [ ! -f "$system_types" ]; then
  echo "note: no update-mime-database, xdg-mime or $system_types (shared-mime-info, xdg-utils): Perl check skipped"
else
  data=$prefix/xdg
  mkdir -p "$data/mime/packages"
  cp "$system_types" "$prefix/share/mime/packages/quillon.xml" "$data/mime/packages/"
  update-mime-database "$data/mime" >/dev/null 2>&1
  bare() { env -i PATH="$PATH" HOME="$data" XDG_DATA_HOME="$data" XDG_DATA_DIRS="$data" XDG_CONFIG_HOME="$data" "$@"; }
  printf '#!/usr/bin/perl\nprint "hello\\n";\n' > "$data/script.pl"
  printf '{"format": "dan", "versionTag": "TSR28", "signature": "SPECIFIC_DAN_STAB", "databaseCode": 1, "elements": []}' \
    > "$data/empty.json"
  "$prefix/bin/quillon-cli" import "$data/empty.json" "$data/empty.dan"
  # Without File::MimeInfo's mimetype, xdg-mime asks file(1), which never reads the MIME database.
  if [ "$(bare xdg-mime query filetype "$data/empty.dan")" != application/x-quillon-database ]; then
    echo "note: xdg-mime does not read the MIME database here (mimetype, libfile-mimeinfo-perl): Perl check skipped"
  else
    type=$(bare xdg-mime query filetype "$data/script.pl")
    [ "$type" = application/x-perl ] || { echo "a Perl script is taken for $type"; exit 1; }
  fi
fi
echo "install ok"
