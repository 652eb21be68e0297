#!/usr/bin/env bash
# Renders the references of the golden-output test (tests/golden/*.bin) with the code of
# REFERENCE_TREE, a checkout whose output is taken as right, e.g. main before a change that
# must not alter the sound (a worktree: git worktree add ../ref main):
#
#   tools/regenerate_golden.sh [REFERENCE_TREE]     (default: this tree)
#
# The gloamweaver_tests target of REFERENCE_TREE is built (under the machine's build lock)
# and its GoldenOutputReferences.WriteReferences test writes into this tree's tests/golden/.
# Regenerate after a deliberate change of the sound, and say so in the commit message.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
ref=$(cd "${1:-$here}" && pwd)

# A tree older than the test gets a copy of it (untracked: remove it before switching that
# tree to another commit).
if [ "$ref" != "$here" ]; then
    for f in bench/BenchConfigurations.h tests/processor/GoldenOutputTest.cpp; do
        [ -f "$ref/$f" ] || { mkdir -p "$(dirname "$ref/$f")"; cp "$here/$f" "$ref/$f"; }
    done
fi

export CCACHE_BASEDIR="$ref"
[ -f "$ref/build/CMakeCache.txt" ] || cmake -S "$ref" -B "$ref/build" -DCMAKE_BUILD_TYPE=Release
flock /tmp/gw-build.lock cmake --build "$ref/build" -j2 --target gloamweaver_tests

mkdir -p "$here/tests/golden"
GW_GOLDEN_WRITE="$here/tests/golden" "$ref/build/tests/gloamweaver_tests" \
    --gtest_filter=GoldenOutputReferences.WriteReferences
echo "references written to $here/tests/golden (from $(git -C "$ref" rev-parse --short HEAD 2>/dev/null || echo "$ref"))"
