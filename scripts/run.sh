#!/usr/bin/env bash
# Sets up, builds and starts Quillon. Extra arguments go to the program (e.g. a .dan file).
# Only the program is built; scripts/test.sh builds and runs the tests.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
QUILLON_TARGETS=quillon "$here/scripts/setup.sh" "$here/build"
exec "$here/build/gui/quillon" "$@"
