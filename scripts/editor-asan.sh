#!/usr/bin/env bash
# Builds the editor's tests with AddressSanitizer and UndefinedBehaviorSanitizer (its own
# build in build-asan/) and runs them on the display the caller provides (scripts/test-all.sh
# starts an Xvfb one). A use after free, an overflow or undefined behaviour fails the run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KOLVO_ASAN_BUILD_DIR:-$here/build-asan}"
jobs="${KOLVO_JOBS:-$(nproc)}"
target="${KOLVO_ASAN_TARGET:-kolvo_editor_tests}"

if [ -z "${DISPLAY:-}" ]; then
    echo "editor-asan.sh: no DISPLAY (run it from scripts/test-all.sh or under xvfb-run)" >&2
    exit 1
fi

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVO_SANITIZE=address,undefined \
      -DKOLVO_BUILD_TESTS=ON -DKOLVO_BUILD_BENCH=OFF > /dev/null
cmake --build "$build" -j "$jobs" --target "$target"

# Leak checking stays off: the framework keeps some singletons until exit on purpose.
ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:halt_on_error=1" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    "$build/tests/$target"
