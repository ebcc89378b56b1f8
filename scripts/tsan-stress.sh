#!/usr/bin/env bash
# Builds the processor's tests with ThreadSanitizer (its own build in build-tsan/) and runs
# the tests in which parameters change on one thread while another renders. Any data race
# fails the run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KOLVO_TSAN_BUILD_DIR:-$here/build-tsan}"
jobs="${KOLVO_JOBS:-$(nproc)}"

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKOLVO_SANITIZE=thread -DKOLVO_BUILD_BENCH=OFF > /dev/null
cmake --build "$build" -j "$jobs" --target kolvo_core_tests

TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "$build/tests/kolvo_core_tests" --gtest_filter='ProcessorDispatch.*'
