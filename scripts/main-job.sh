#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds KOLVO, installs the VST3 into ~/.vst3 and renders
# the demo MIDI file through the installed bundle into out/demo.wav.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KOLVO_BUILD_DIR:-$here/build}"

bash "$here/scripts/setup.sh"
KOLVO_TARGETS="KOLVO_VST3 kolvo_render" bash "$here/scripts/build.sh" -DKOLVO_BUILD_TESTS=OFF -DKOLVO_BUILD_BENCH=OFF

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/KOLVO.vst3"
cp -r "$build/KOLVO_artefacts/Release/VST3/KOLVO.vst3" "$HOME/.vst3/"

mkdir -p "$here/out"
"$build/tools/kolvo_render" --plugin "$HOME/.vst3/KOLVO.vst3" \
    --midi "$here/tools/demo/demo.mid" --rate 48000 --block 512 --out "$here/out/demo.wav"
echo "Rendered $here/out/demo.wav"
