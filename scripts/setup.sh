#!/usr/bin/env bash
# Installs what Quillon needs to build on Debian 12, then configures and builds it.
# Usage: scripts/setup.sh BUILD-DIR [extra cmake arguments]
# QUILLON_EXTRA_PACKAGES adds Debian packages to install; QUILLON_TARGETS builds only these targets (and
# what they need) in place of all.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
shift || true

# file and dpkg-dev (dpkg-shlibdeps) let "cpack -G DEB" make the package with its Depends; DejaVu Sans is
# the sans-serif font the program asks for on a root without a desktop.
packages=(cmake g++ make qt6-base-dev qt6-translations-l10n fonts-liberation2 fonts-dejavu-core file dpkg-dev
          python3-markdown
          libx11-dev libgtest-dev libgmock-dev libbenchmark-dev libsimdjson-dev libcsv-dev libxxhash-dev libzip-dev libexpat1-dev libxlsxwriter-dev pkgconf desktop-file-utils scdoc git
          ${QUILLON_EXTRA_PACKAGES:-})
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
targets=()
for t in ${QUILLON_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
