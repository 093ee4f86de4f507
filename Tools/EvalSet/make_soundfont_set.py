#!/usr/bin/env python3
"""A labelled set of pitched notes and drum one-shots rendered from General
MIDI soundfonts other than the one make_wide_set.py renders (FluidR3_GM), so
that no recording in it is a note or drum of the set the category prompts are
chosen on. Every recording is in the held-out split.

Sources (apt-get install fluidsynth timgm6mb-soundfont
musescore-general-soundfont-small):
  timgm6mb-soundfont                 GPL-2 (its copyright file): TimGM6mb.sf2
  musescore-general-soundfont-small  MIT (its copyright file): MuseScore_General_Lite.sf3

Pitched: every program of make_wide_set.PITCHED, with that table's labels and
notes (E1-A2 for basses, C3-G4 otherwise), 1.6 s held in 3 s.
Drums: the General MIDI percussion map on channel 10, each key once at two
velocities, labelled by DRUMS below. Keys whose instrument the categories do
not name plainly (agogo, vibraslap, whistles, guiro, claves, wood blocks,
cuica, triangle) are left out.

The labels are fixed by these tables and written to OUT/labels.json before any
audio is rendered; file names are neutral (sound-0001.wav).

Usage: make_soundfont_set.py OUT
Writes OUT/heldout/<kind>/<label>/<file>, OUT/labels.json (entries with
split, kind, label, source, path) and prints the counts.
"""
import argparse
import os
import sys

import make_wide_set as wide

SOUNDFONTS = {
    "TimGM6mb": "/usr/share/sounds/sf2/TimGM6mb.sf2",
    "MuseScore_General_Lite": "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3",
}
PERCUSSION_CHANNEL = 9  # channel 10 counted from one
VELOCITIES = [110, 70]

# General MIDI percussion keys by label.
DRUMS = {
    "Kick": [35, 36],
    "Rimshot": [37],
    "Snare": [38, 40],
    "Clap": [39],
    "Hi-hat": [42, 44, 46],
    "Tom": [41, 43, 45, 47, 48, 50],
    "Cymbal": [49, 51, 52, 53, 55, 57, 59],
    "Tambourine": [54],
    "Cowbell": [56],
    "Maracas": [69, 70],
    "Percussion": [60, 61, 62, 63, 64, 65, 66],
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    for needed in SOUNDFONTS.values():
        if not os.path.exists(needed):
            sys.exit(f"{needed} is missing: install the packages this script names")
    entries = []
    renders = []
    serial = [0]

    def neutral():
        serial[0] += 1
        return f"sound-{serial[0]:04d}.wav"

    for font, path in SOUNDFONTS.items():
        for label, programs in wide.PITCHED.items():
            notes = wide.NOTES["low" if label in wide.LOW else "mid"]
            for program in programs:
                group = [wide.add(entries, out, "heldout", "pitched", label, neutral(),
                                  f"{font} program {program} note {n}") for n in notes]
                renders.append((path, 0, 100, program, notes, [e["path"] for e in group]))
        for velocity in VELOCITIES:
            for label, keys in DRUMS.items():
                group = [wide.add(entries, out, "heldout", "drums", label, neutral(),
                                  f"{font} percussion key {k} velocity {velocity}") for k in keys]
                renders.append((path, PERCUSSION_CHANNEL, velocity, 0, keys, [e["path"] for e in group]))

    wide.write_labels(out, entries)
    for font_path, channel, velocity, program, notes, paths in renders:
        wide.render(program, notes, paths, soundfont=font_path, channel=channel, velocity=velocity)
    wide.print_counts(entries)


if __name__ == "__main__":
    main()
