#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds KOLVO and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KOLVO_BUILD_DIR:-$here/build}"

bash "$here/scripts/setup.sh"
# Tests and benchmark on explicitly: the main job may have configured this build dir without.
bash "$here/scripts/build.sh" -DKOLVO_BUILD_TESTS=ON -DKOLVO_BUILD_BENCH=ON

# Editor tests open real windows: give them a display with a window manager. Xvfb picks a
# free display number itself, so parallel runs on one machine do not collide.
export HOME_BEFORE_TESTS="${HOME:-}"
display_pid=""
wm_pid=""
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null || true
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    display_file="$(mktemp)"
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3> "$display_file" > /dev/null 2>&1 &
    display_pid=$!
    for _ in $(seq 1 100); do
        [ -s "$display_file" ] && break
        sleep 0.1
    done
    if [ ! -s "$display_file" ]; then
        echo "Xvfb did not start" >&2
        exit 1
    fi
    export DISPLAY=":$(head -n 1 "$display_file")"
    rm -f "$display_file"
    twm > /dev/null 2>&1 &
    wm_pid=$!
fi

cd "$build"
ctest --output-on-failure --no-tests=error -j "$(nproc)" --timeout 900

# State loading under libFuzzer and AddressSanitizer, briefly (its own clang build).
bash "$here/scripts/fuzz-state.sh" 25
