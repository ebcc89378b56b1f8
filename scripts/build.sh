#!/usr/bin/env bash
# Configures and builds KOLVO into build/ (or $KOLVO_BUILD_DIR). Arguments go to the CMake
# configure step; $KOLVO_TARGETS (space-separated) limits the build to those targets.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KOLVO_BUILD_DIR:-$here/build}"
jobs="${KOLVO_JOBS:-$(nproc)}"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release "$@"

if [ -n "${KOLVO_TARGETS:-}" ]; then
    # shellcheck disable=SC2086
    cmake --build "$build" -j "$jobs" --target $KOLVO_TARGETS
else
    cmake --build "$build" -j "$jobs"
fi
