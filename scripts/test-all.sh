#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds KOLVO and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KOLVO_BUILD_DIR:-$here/build}"

bash "$here/scripts/setup.sh"
# Tests and benchmark on explicitly: the main job may have configured this build dir without.
bash "$here/scripts/build.sh" -DKOLVO_BUILD_TESTS=ON -DKOLVO_BUILD_BENCH=ON

# Editor tests open real windows: give them a display with a window manager. The display
# number is searched from :97 up, never :0, which JUCE programs without $DISPLAY connect to
# by default (they would be taken down when this server stops).
export HOME_BEFORE_TESTS="${HOME:-}"
display_pid=""
wm_pid=""
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null || true
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
    for number in $(seq 97 160); do
        [ -e "/tmp/.X${number}-lock" ] && continue
        Xvfb ":${number}" -screen 0 1600x1200x24 -nolisten tcp > /dev/null 2>&1 &
        display_pid=$!
        for _ in $(seq 1 50); do
            [ -S "/tmp/.X11-unix/X${number}" ] && break
            kill -0 "$display_pid" 2>/dev/null || break
            sleep 0.1
        done
        if [ -S "/tmp/.X11-unix/X${number}" ] && kill -0 "$display_pid" 2>/dev/null; then
            export DISPLAY=":${number}"
            break
        fi
        display_pid=""
    done
    if [ -z "${DISPLAY:-}" ]; then
        echo "could not start Xvfb" >&2
        exit 1
    fi
    # twm quits at once without its font (xfonts-75dpi); windows then fail with BadAtom.
    twm > /dev/null 2>&1 &
    wm_pid=$!
    sleep 1
    if ! kill -0 "$wm_pid" 2>/dev/null; then
        echo "the window manager (twm) did not start" >&2
        exit 1
    fi
fi

cd "$build"
ctest --output-on-failure --no-tests=error -j "$(nproc)" --timeout 900

# The plain C++ without the vector paths gives the same output hashes (its own build).
bash "$here/scripts/plain-fingerprint.sh"

# The editor's tests once more under AddressSanitizer and UBSan (their own build), on the same display.
bash "$here/scripts/editor-asan.sh"

# Parameters changing on one thread while another renders, under ThreadSanitizer (its own build).
bash "$here/scripts/tsan-stress.sh"

# State loading under libFuzzer and AddressSanitizer, briefly (its own clang build).
bash "$here/scripts/fuzz-state.sh" 25
