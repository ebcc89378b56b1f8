#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds KOLVO and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KOLVO_BUILD_DIR:-$here/build}"

bash "$here/scripts/setup.sh"
bash "$here/scripts/build.sh"

# Editor tests open real windows: give them a display with a window manager.
export HOME_BEFORE_TESTS="${HOME:-}"
display_pid=""
if [ -z "${DISPLAY:-}" ]; then
    export DISPLAY=:97
    Xvfb "$DISPLAY" -screen 0 1600x1200x24 -nolisten tcp > /dev/null 2>&1 &
    display_pid=$!
    sleep 1
    twm > /dev/null 2>&1 &
    trap 'kill $display_pid 2>/dev/null || true; pkill -P $$ twm 2>/dev/null || true' EXIT
fi

cd "$build"
ctest --output-on-failure --no-tests=error -j "$(nproc)" --timeout 900

# State loading under libFuzzer and AddressSanitizer, briefly (its own clang build).
bash "$here/scripts/fuzz-state.sh" 25
