#!/usr/bin/env bash
# Sets up, builds and runs every test: the program's tests, then the core again under AddressSanitizer
# and UBSan with the fuzz targets (clang).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# The install test asks the desktop's MIME tools which program a file goes to, validates the metainfo and
# runs lintian on the package; the spreadsheet round trip goes through Calc.
export QUILLON_EXTRA_PACKAGES="clang libclang-rt-14-dev shared-mime-info xdg-utils libfile-mimeinfo-perl
                               appstream lintian libreoffice-calc-nogui"
export QT_QPA_PLATFORM=offscreen
# Here a compiler warning fails the build.
"$here/scripts/setup.sh" "$here/build" -DQUILLON_WERROR=ON
(cd "$here/build" && ctest --output-on-failure -j2)
"$here/scripts/setup.sh" "$here/build-sanitize" -DCMAKE_CXX_COMPILER=clang++ -DQUILLON_GUI=OFF \
  -DQUILLON_BENCH=OFF -DQUILLON_FUZZ=ON -DQUILLON_WERROR=ON
(cd "$here/build-sanitize" && ctest --output-on-failure -j2)
