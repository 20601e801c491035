#!/usr/bin/env bash
# The crash harness at length: seeded sessions of changes in the database editor, each killed with SIGKILL
# at a random moment, recovered and saved, and compared byte for byte with the same changes made without a
# crash. CI runs 8 seeds; this runs as many as asked (default 500). The journals stay in the test's own
# temporary folder.
# Usage: bench/crash_bench.sh [BUILD-DIR] [SEEDS]
set -euo pipefail
build=${1:-build}
seeds=${2:-500}
QUILLON_CRASH_SEEDS="$seeds" \
  "$build/tests/core-tests" --gtest_filter='JournalTest.EveryChangeIsRestoredAfterAKillAtAnyPoint'
