#!/bin/sh
# The sound code's layers: src/dsp/ includes nothing of src/engine/ but its bottom layer
# src/engine/ports/, and that layer includes nothing else of src/.
src="$1/src"
fail=0
if grep -rn '#include "engine/' "$src/dsp" | grep -v '#include "engine/ports/'; then
    echo "src/dsp/ includes the engine above its bottom layer" >&2
    fail=1
fi
if grep -rn '#include "' "$src/engine/ports" | grep -v '#include "engine/ports/'; then
    echo "src/engine/ports/ includes something above it" >&2
    fail=1
fi
exit $fail
