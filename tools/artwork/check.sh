#!/bin/sh
# Regenerates the artwork into a temporary folder and compares every file byte for byte with
# the committed copy in src/resources/. Exits 1 and names the files when they differ.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
python=${KOLVO_PYTHON:-/usr/bin/python3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$python" "$here/generate.py" "$tmp" >/dev/null

status=0
for made in "$tmp"/*; do
    name=$(basename "$made")
    if [ ! -f "$repo/src/resources/$name" ]; then
        echo "missing: src/resources/$name"
        status=1
    elif ! cmp -s "$made" "$repo/src/resources/$name"; then
        echo "differs: src/resources/$name"
        status=1
    fi
done
for kept in "$repo"/src/resources/*.png "$repo"/src/resources/*.ttf; do
    [ -e "$kept" ] || continue
    name=$(basename "$kept")
    if [ ! -f "$tmp/$name" ]; then
        echo "not made by tools/artwork: src/resources/$name"
        status=1
    fi
done
[ $status -eq 0 ] && echo "artwork reproduced byte for byte"
exit $status
