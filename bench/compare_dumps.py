#!/usr/bin/env python3
"""Compares two folders of fingerprint dumps (kolvo_bench fingerprint with KOLVO_FINGERPRINT_DUMP
set): for each file, the largest sample difference and the difference's level against the signal."""
import array, math, os, sys

if len(sys.argv) != 3:
    sys.exit("usage: compare_dumps.py <before-folder> <after-folder>")
before, after = sys.argv[1], sys.argv[2]
for name in sorted(os.listdir(before)):
    if not name.endswith(".f64"):
        continue
    a = array.array("d", open(os.path.join(before, name), "rb").read())
    try:
        b = array.array("d", open(os.path.join(after, name), "rb").read())
    except FileNotFoundError:
        print(f"{name}: missing in {after}")
        continue
    if len(a) != len(b):
        print(f"{name}: lengths differ ({len(a)} against {len(b)})")
        continue
    worst = max((abs(x - y) for x, y in zip(a, b)), default=0.0)
    signal = math.sqrt(sum(x * x for x in a) / max(1, len(a)))
    error = math.sqrt(sum((x - y) ** 2 for x, y in zip(a, b)) / max(1, len(a)))
    level = 20 * math.log10(error / signal) if error > 0 and signal > 0 else float("-inf")
    print(f"{name}: largest difference {worst:.3g}, difference {level:.1f} dB against the signal")
