#!/usr/bin/env bash
# Renders the PNG sizes of the program's and the file types' icons from their SVGs into gui/desktop/icons/,
# which is committed: run it after changing an SVG (needs rsvg-convert, Debian's librsvg2-bin).
set -euo pipefail
desktop=$(cd "$(dirname "$0")/../gui/desktop" && pwd)
for size in 16 32 48 64 128 256; do
  out=$desktop/icons/${size}x${size}
  mkdir -p "$out/apps" "$out/mimetypes"
  rsvg-convert -w "$size" -h "$size" -o "$out/apps/quillon.png" "$desktop/quillon.svg"
  for svg in "$desktop"/mime/*.svg; do
    rsvg-convert -w "$size" -h "$size" -o "$out/mimetypes/$(basename "$svg" .svg).png" "$svg"
  done
done
