#!/usr/bin/env bash
# Configures and builds KOLVO into build/ (or $KOLVO_BUILD_DIR).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KOLVO_BUILD_DIR:-$here/build}"
jobs="${KOLVO_JOBS:-$(nproc)}"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release "$@"
cmake --build "$build" -j "$jobs"
