#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds KOLVO, installs the VST3 into ~/.vst3 and renders the
# demo through the installed bundle: each passage's sound is made by the processor and saved
# in its own state format (kolvo_demo), loaded into the bundle and played (kolvo_render); the
# passages are joined into out/demo.wav, with a spectrogram beside it in out/demo.png.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KOLVO_BUILD_DIR:-$here/build}"

bash "$here/scripts/setup.sh"
KOLVO_TARGETS="KOLVO_VST3 kolvo_render kolvo_demo" bash "$here/scripts/build.sh" -DKOLVO_BUILD_TESTS=OFF -DKOLVO_BUILD_BENCH=OFF

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/KOLVO.vst3"
cp -r "$build/KOLVO_artefacts/Release/VST3/KOLVO.vst3" "$HOME/.vst3/"

work="$build/demo"
rm -rf "$work"
"$build/tools/kolvo_demo" states "$work"

passages=()
while IFS= read -r name; do
    [ -n "$name" ] || continue
    "$build/tools/kolvo_render" --plugin "$HOME/.vst3/KOLVO.vst3" --state "$work/$name.state" \
        --midi "$work/$name.mid" --rate 48000 --block 512 --tail 3.5 --out "$work/$name.wav"
    passages+=("$work/$name.wav")
done < "$work/passages.txt"

mkdir -p "$here/out"
"$build/tools/kolvo_demo" join "$here/out/demo.wav" "${passages[@]}"
sox "$here/out/demo.wav" -n remix - spectrogram -x 1600 -y 513 -z 100 -t "KOLVO demo: pad, bass, arpeggio, lead" \
    -o "$here/out/demo.png"
echo "Rendered $here/out/demo.wav and its spectrogram $here/out/demo.png"
