#!/usr/bin/env bash
# Sets up, builds and starts Quillon. Extra arguments go to the program (e.g. a .dan file).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" "$here/build"
exec "$here/build/gui/quillon" "$@"
