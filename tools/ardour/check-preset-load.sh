#!/usr/bin/env bash
# End-to-end check with the real DAW: Debian's Ardour 7 (the one Debian DAW that hosts VST3)
# scans the built KOLVO bundle, makes a session with a KOLVO track, saves a user preset,
# changes a parameter, loads the preset within a time limit (Ardour 7.3 froze here for good
# with JUCE's unpatched wrapper), checks that the preset's value came back, and checks the
# parameter again after saving and reloading the session.
#
# It installs the `ardour` package (big), so it is not part of the test command or CI.
#
#     bash tools/ardour/check-preset-load.sh [path/to/KOLVO.vst3]
#
# The bundle defaults to build/'s Release one. Everything runs headless (Ardour's dummy audio
# backend, its Lua session tool ardour7-lua) in a fresh temporary HOME, so the user's own
# Ardour settings, plug-in cache and presets are never touched. KOLVO_ARDOUR_TIMEOUT sets the
# seconds each step may take (default 60); KOLVO_ARDOUR_KEEP=1 keeps the work folder.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bundle="${1:-$here/build/KOLVO_artefacts/Release/VST3/KOLVO.vst3}"
step_timeout="${KOLVO_ARDOUR_TIMEOUT:-60}"

if [ ! -f "$bundle/Contents/x86_64-linux/KOLVO.so" ]; then
    echo "no KOLVO bundle at $bundle (build it first, or pass its path)" >&2
    exit 2
fi
bundle="$(cd "$bundle" && pwd)"

if ! command -v ardour7-lua > /dev/null || [ ! -x /usr/lib/ardour7/ardour-vst3-scanner ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y ardour
fi

work="$(mktemp -d /tmp/kolvo-ardour-XXXXXX)"
if [ "${KOLVO_ARDOUR_KEEP:-0}" = 1 ]; then
    echo "work folder: $work"
else
    trap 'rm -rf "$work"' EXIT
fi

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7"
cp -r "$bundle" "$HOME/.vst3/KOLVO.vst3"

# Debian's Ardour hides its dummy audio backend unless told otherwise; headless, it is the
# only backend that needs no sound card.
cat > "$XDG_CONFIG_HOME/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
</Ardour>
EOF

failures=0
pass() { echo "PASS  $1"; }
fail() { echo "FAIL  $1"; failures=$((failures + 1)); }

# --- scan ------------------------------------------------------------------------------------
if LD_LIBRARY_PATH=/usr/lib/ardour7 timeout "$step_timeout" /usr/lib/ardour7/ardour-vst3-scanner -f -q \
        "$HOME/.vst3/KOLVO.vst3" > "$work/scan.log" 2>&1 \
   && compgen -G "$XDG_CACHE_HOME/ardour7/vst/*.v3i" > /dev/null; then
    pass "ardour-vst3-scanner indexed the bundle"
else
    fail "ardour-vst3-scanner did not index the bundle (see below)"
    cat "$work/scan.log"
    exit 1
fi
# The scanner stamps its cache with the module's time in whole seconds; Ardour, comparing
# finer, then takes the cache for older than the module and ignores it. A second later it is
# newer.
sleep 1
touch "$XDG_CACHE_HOME"/ardour7/vst/*.v3i

# --- the Lua steps ---------------------------------------------------------------------------
cat > "$work/common.lua" <<'EOF'
io.stdout:setvbuf ("no")
session_dir = arg[1] .. "/session"
parameter = "EG1 Decay"
preset_value = 0.7
changed_value = 0.2

function start_engine ()
  assert (AudioEngine:set_backend ("None (Dummy)", "", ""), "no dummy backend")
  assert (AudioEngine:start (false) == 0, "the audio engine did not start")
end

function find_kolvo ()
  for r in Session:get_routes ():iter () do
    local proc = r:nth_plugin (0)
    if not proc:isnil () and proc:name () == "KOLVO" then
      return proc, proc:to_insert ():plugin (0)
    end
  end
  error ("no KOLVO track in the session")
end

function param_index (plug)
  for i = 0, plug:parameter_count () - 1 do
    if plug:parameter_label (i) == parameter then return i end
  end
  error ("KOLVO has no parameter " .. parameter)
end

function value (proc, n)
  return (ARDOUR.LuaAPI.get_processor_param (proc, n))
end

function near (a, b) return math.abs (a - b) < 1e-3 end

function save_and_close ()
  Session:save_state ("", false, false, false, false, false)
  close_session ()
end
EOF

cat > "$work/create.lua" <<'EOF'
dofile (arg[1] .. "/common.lua")
start_engine ()
assert (create_session (session_dir, "kolvo", 48000), "no session")
local info = ARDOUR.LuaAPI.new_plugin_info ("KOLVO", ARDOUR.PluginType.VST3)
assert (not info:isnil (), "Ardour does not know KOLVO")
Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1), ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
                        true, info, nil, nil, 1, "KOLVO", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local proc, plug = find_kolvo ()
local n = param_index (plug)
ARDOUR.LuaAPI.set_processor_param (proc, n, preset_value)
ARDOUR.LuaAPI.usleep (200000)
assert (near (value (proc, n), preset_value), "the parameter did not take its value")
local preset = plug:save_preset ("kolvo-check")
assert (preset.valid and preset.user, "the user preset was not saved")
ARDOUR.LuaAPI.set_processor_param (proc, n, changed_value)
ARDOUR.LuaAPI.usleep (200000)
assert (near (value (proc, n), changed_value), "the parameter did not change")
print ("RESULT preset saved with " .. parameter .. " = " .. preset_value .. ", then changed to " .. changed_value)
save_and_close ()
EOF

cat > "$work/load-preset.lua" <<'EOF'
dofile (arg[1] .. "/common.lua")
start_engine ()
assert (load_session (session_dir, "kolvo"), "the session did not load")
local proc, plug = find_kolvo ()
local n = param_index (plug)
assert (near (value (proc, n), changed_value), "the changed value was not in the session")
local preset = plug:preset_by_label ("kolvo-check")
assert (preset and preset.valid, "Ardour does not list the user preset")
print ("loading the preset")
assert (plug:load_preset (preset), "Ardour reports the preset load as failed")
print ("the preset load returned")
-- The plug-in tells Ardour about the new values from its message loop, just after the load.
local v = value (proc, n)
for _ = 1, 50 do
  if near (v, preset_value) then break end
  ARDOUR.LuaAPI.usleep (100000)
  v = value (proc, n)
end
assert (near (v, preset_value), "after the preset load " .. parameter .. " is " .. v .. ", not " .. preset_value)
print ("RESULT " .. parameter .. " back at " .. v)
save_and_close ()
EOF

cat > "$work/reload.lua" <<'EOF'
dofile (arg[1] .. "/common.lua")
start_engine ()
assert (load_session (session_dir, "kolvo"), "the session did not load")
local proc, plug = find_kolvo ()
local v = value (proc, param_index (plug))
assert (near (v, preset_value), "after the reload " .. parameter .. " is " .. v .. ", not " .. preset_value)
print ("RESULT " .. parameter .. " = " .. v .. " after the session was saved and reloaded")
close_session ()
EOF

# Runs one Lua step with the time limit; a step that hangs is killed and reported.
run_step() {
    local name="$1" what="$2" status=0
    timeout --kill-after=10 "$step_timeout" ardour7-lua "$work/$name.lua" "$work" \
        > "$work/$name.log" 2>&1 || status=$?

    if [ "$status" -eq 0 ] && grep -q '^RESULT ' "$work/$name.log"; then
        pass "$what: $(grep '^RESULT ' "$work/$name.log" | sed 's/^RESULT //')"
        return 0
    fi

    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        fail "$what: Ardour did not finish within ${step_timeout}s (frozen); its last words:"
    else
        fail "$what (exit $status):"
    fi
    grep -v 'new MIDI buffer' "$work/$name.log" | tail -n 15 | sed 's/^/      /'
    return 1
}

run_step create "session with a KOLVO track and a user preset" \
    && run_step load-preset "user preset loaded" \
    && run_step reload "session saved and reloaded" || true

# Known side effect, reported rather than failed: the notification after the load reaches
# Ardour as a parameter change, so it marks the just-loaded preset as modified.
if grep -q 'parameter-changed-since-last-preset="1"' "$work/session/kolvo.ardour" 2> /dev/null; then
    echo "NOTE  Ardour marks the just-loaded preset as modified (parameter-changed-since-last-preset)"
fi

if [ "$failures" -eq 0 ]; then
    echo "all Ardour checks passed"
else
    echo "$failures Ardour check(s) failed"
    exit 1
fi
