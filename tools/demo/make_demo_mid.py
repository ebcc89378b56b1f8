#!/usr/bin/env python3
"""Writes demo.mid: eight bars at 110 BPM, a bass line under a chord progression with a
short melody on top, in one type-0 Standard MIDI File. Run: python3 make_demo_mid.py [out]"""

import struct
import sys

PPQ = 480
TEMPO_BPM = 110


def var_len(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def build_events():
    events = []  # (tick, order, bytes): note-offs sort before note-ons at the same tick

    def note(start_beat, length_beats, pitch, velocity):
        on = int(start_beat * PPQ)
        off = int((start_beat + length_beats) * PPQ) - 10
        events.append((on, 1, bytes([0x90, pitch, velocity])))
        events.append((off, 0, bytes([0x80, pitch, 0])))

    # A minor, F major, C major, G major; two bars each chord pair.
    chords = [(57, [60, 64, 69]), (53, [60, 65, 69]), (48, [60, 64, 67]), (55, [59, 62, 67])]
    for bar in range(8):
        root, chord = chords[bar % 4]
        beat = bar * 4
        for step in range(8):  # eighth-note bass
            note(beat + step * 0.5, 0.45, root - 12 + (12 if step % 4 == 3 else 0), 96)
        for pitch in chord:  # held pad chord
            note(beat, 3.9, pitch, 70)

    melody = [(0, 76, 1.5), (1.5, 74, 0.5), (2, 72, 1), (3, 71, 1), (4, 72, 2), (6, 69, 2),
              (8, 67, 1), (9, 69, 1), (10, 71, 2), (12, 74, 3), (15, 72, 1)]
    for offset in (0, 16):  # the melody twice
        for start, pitch, length in melody:
            note(offset + start, length * 0.9, pitch, 88)

    events.append((0, -1, bytes([0xB0, 1, 0])))  # mod wheel down
    events.append((16 * PPQ, -1, bytes([0xB0, 1, 40])))  # a little wheel in the second half
    return sorted(events, key=lambda e: (e[0], e[1]))


def build_track():
    data = bytearray()
    tempo = 60_000_000 // TEMPO_BPM
    data += var_len(0) + bytes([0xFF, 0x51, 0x03]) + tempo.to_bytes(3, "big")
    data += var_len(0) + bytes([0xFF, 0x58, 0x04, 4, 2, 24, 8])
    data += var_len(0) + bytes([0xFF, 0x03, 4]) + b"Demo"
    last = 0
    for tick, _, message in build_events():
        data += var_len(tick - last) + message
        last = tick
    data += var_len(PPQ) + bytes([0xFF, 0x2F, 0x00])
    return bytes(data)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "demo.mid"
    track = build_track()
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, PPQ))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


if __name__ == "__main__":
    main()
