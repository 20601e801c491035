#!/usr/bin/env bash
# "cmake --install" puts the programs, the menu entry, the icon and the file types where the desktop looks,
# and the entry and the types agree.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/quillon bin/quillon-cli share/applications/quillon.desktop \
         share/icons/hicolor/scalable/apps/quillon.svg share/mime/packages/quillon.xml; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/quillon.desktop"

# The install refreshed the MIME database: each extension names its type, and the entry opens each type.
globs=$prefix/share/mime/globs2
for pair in dan:application/x-quillon-database cod:application/x-quillon-colour-code \
            pl:application/x-quillon-price-list; do
  ext=${pair%%:*} type=${pair#*:}
  grep -q ":$type:\*\.$ext\$" "$globs" || { echo "no glob *.$ext for $type"; exit 1; }
  grep -q "^MimeType=.*$type;" "$prefix/share/applications/quillon.desktop" || { echo "entry lacks $type"; exit 1; }
done
grep -q '^Exec=quillon %f$' "$prefix/share/applications/quillon.desktop"
echo "install ok"
