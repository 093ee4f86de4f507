#!/usr/bin/env python3
"""A fourth labelled set of notes, drums and drum loops from two sources no
earlier set uses: a General MIDI bank of FM-synthesis voices and Sonic Pi's
samples. Every recording is in the held-out split.

Sources (apt-get install fluidsynth opl3-soundfont sonic-pi-samples):
  opl3-soundfont    GPL-3+ (its copyright file): OPL-3_FM_128M.sf2, the
                    General MIDI set as an OPL3 chip plays it
  sonic-pi-samples  MIT and CC-BY-SA-4.0 (its copyright file)

Pitched:
  OPL3       every program of make_wide_set.PITCHED with that table's labels
             and notes, rendered by fluidsynth as make_soundfont_set.py does.
  sonic-pi   the samples whose names say plainly what they are (PITCHED).
Drums:
  OPL3       its percussion on channel 10, keys and labels of
             make_soundfont_set.DRUMS, at the velocities there.
  sonic-pi   the drum samples labelled by their names (DRUMS); tabla strokes
             are Percussion.
Loops:
  sonic-pi   the drum-break and percussion loops (LOOPS), kind "loops".

The labels are fixed by these tables and written to OUT/labels.json before any
audio is rendered or copied; file names are neutral (sound-0001.wav).

Usage: make_fm_sonic_pi_set.py OUT
Writes OUT/heldout/<kind>/<label>/<file>, OUT/labels.json and prints the
counts; the labels as made (paths relative to OUT) are kept beside this script
as fm_sonic_pi_labels.json.
"""
import argparse
import os
import shutil
import sys

import make_mixed_sources_set as mixed
import make_soundfont_set as soundfont
import make_wide_set as wide

OPL3 = "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2"
SONIC_PI = "/usr/share/sonic-pi/samples"

# A label for a sample's stem; names that leave the kind open (elec_blip,
# glitch_perc, perc_impact, drum_cymbal_open: hat or cymbal) are left out.
DRUMS = {
    "Kick": r"(bd_\w+|drum_bass_(hard|soft)|drum_heavy_kick|elec_(hollow|soft)_kick)$",
    "Snare": r"(sn_\w+|drum_snare_(hard|soft)|elec_(hi_|lo_|mid_|filt_)?snare)$",
    "Hi-hat": r"drum_cymbal_(closed|pedal)$",
    "Cymbal": r"(drum_cymbal_(hard|soft)|drum_splash_(hard|soft)|elec_cymbal)$",
    "Tom": r"(drum_tom_(hi|mid|lo)_(hard|soft)|elec_fuzz_tom)$",
    "Cowbell": r"drum_cowbell$",
    "Percussion": r"tabla_\w+$",
    "Snap": r"perc_snap2?$",
}
PITCHED = {
    "Bass": r"bass_\w+$",
    "Guitar": r"guit_\w+$",
    "Keys": r"ambi_piano$",
    "Vocal": r"ambi_choir$",
    "Bells": r"perc_bell2?$",
}
LOOPS = {
    "Drum Loop": r"loop_(amen|amen_full|breakbeat|perc1|perc2|tabla)$",
}


def sonic_pi_files():
    return sorted(name for name in os.listdir(SONIC_PI) if name.endswith(".flac"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    for needed in (OPL3, SONIC_PI):
        if not os.path.exists(needed):
            sys.exit(f"{needed} is missing: install the packages this script names")
    entries = []
    renders = []
    copies = []
    serial = [0]

    def neutral(ext=".wav"):
        serial[0] += 1
        return f"sound-{serial[0]:04d}{ext}"

    for label, programs in wide.PITCHED.items():
        notes = wide.NOTES["low" if label in wide.LOW else "mid"]
        for program in programs:
            group = [wide.add(entries, out, "heldout", "pitched", label, neutral(), f"OPL3 program {program} note {n}")
                     for n in notes]
            renders.append((0, 100, program, notes, [e["path"] for e in group]))
    for velocity in soundfont.VELOCITIES:
        for label, keys in soundfont.DRUMS.items():
            group = [wide.add(entries, out, "heldout", "drums", label, neutral(),
                              f"OPL3 percussion key {k} velocity {velocity}") for k in keys]
            renders.append((soundfont.PERCUSSION_CHANNEL, velocity, 0, keys, [e["path"] for e in group]))
    for name in sonic_pi_files():
        for kind, table in (("drums", DRUMS), ("pitched", PITCHED), ("loops", LOOPS)):
            label = mixed.label_of(name, table)
            if label:
                e = wide.add(entries, out, "heldout", kind, label, neutral(".flac"), f"sonic-pi: {name}")
                copies.append((os.path.join(SONIC_PI, name), e["path"]))

    wide.write_labels(out, entries)
    for channel, velocity, program, notes, paths in renders:
        wide.render(program, notes, paths, soundfont=OPL3, channel=channel, velocity=velocity)
    for source, target in copies:
        shutil.copyfile(source, target)
    wide.print_counts(entries)


if __name__ == "__main__":
    main()
