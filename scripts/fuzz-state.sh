#!/usr/bin/env bash
# Builds the state-loading fuzzer with clang and AddressSanitizer and runs it briefly on a
# seed corpus of real states. Usage: fuzz-state.sh [seconds] (default 25).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KOLVO_FUZZ_BUILD_DIR:-$here/build-fuzz}"
seconds="${1:-25}"
jobs="${KOLVO_JOBS:-$(nproc)}"

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKOLVO_BUILD_FUZZ=ON -DKOLVO_SANITIZE=address -DKOLVO_BUILD_TESTS=OFF -DKOLVO_BUILD_BENCH=OFF > /dev/null
cmake --build "$build" -j "$jobs" --target kolvo_state_fuzz kolvo_state_seeds

corpus="$build/state-corpus"
rm -rf "$corpus"
mkdir -p "$corpus"
"$build/fuzz/kolvo_state_seeds" "$corpus"

cd "$build"
ASAN_OPTIONS=detect_leaks=0 "$build/fuzz/kolvo_state_fuzz" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=4096 -print_final_stats=1 "$corpus"
