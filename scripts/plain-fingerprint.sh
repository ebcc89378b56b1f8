#!/usr/bin/env bash
# Builds the sound code without its hand-written vector paths (its own build in build-plain/,
# only the sound library and the fingerprint test) and checks that the plain C++ gives the
# same output hashes as the vector paths do.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KOLVO_PLAIN_BUILD_DIR:-$here/build-plain}"
jobs="${KOLVO_JOBS:-$(nproc)}"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKOLVO_PLAIN_CPP=ON -DKOLVO_BUILD_BENCH=OFF > /dev/null
cmake --build "$build" -j "$jobs" --target kolvo_fingerprint_tests

"$build/tests/kolvo_fingerprint_tests" --gtest_filter='Widths/Fingerprint.*/Plain'
