#!/usr/bin/env python3
"""A third labelled set of pitched notes and drum one-shots, from sources that
neither make_wide_set.py (FluidR3_GM, hydrogen kits) nor
make_soundfont_set.py (TimGM6mb, MuseScore_General_Lite) uses, so that the
category prompts chosen on those two can be measured on sounds never seen.
Every recording is in the held-out split.

Sources (apt-get install fluidsynth timidity csound-soundfont freepats
avldrums.lv2-soundfont lmms-common):
  csound-soundfont        public domain (its copyright file: sf_GMbank.sf2
                          "has Public Domain in its license field")
  freepats                GPL-2+ with a composition exception (its copyright
                          file); GUS patches rendered by timidity
  avldrums.lv2-soundfont  GPL-2+ (its copyright file): two acoustic kits
  lmms-common             GPL-2+ (its copyright file): /usr/share/lmms/samples

Pitched:
  sf_GMbank   every program of make_wide_set.PITCHED with that table's labels
              and notes, rendered by fluidsynth as make_soundfont_set.py does.
  freepats    the programs of that table that freepats.cfg names a patch for,
              same labels and notes, rendered by timidity.
  lmms        the instrument, bass, latin and string/pad samples whose file
              names say plainly what they are (LMMS_PITCHED), copied whole.
Drums:
  sf_GMbank   its Standard kit on channel 10, keys and labels of
              make_soundfont_set.DRUMS, at the velocities there.
  freepats    its drum set by the same keys and labels, through timidity.
  avldrums    each key of the two kits, labelled by the instrument its
              samples are named after (AVL_DRUMS), at three velocities, so
              that their velocity layers are heard.
  lmms        the drum samples labelled by their file names (LMMS_DRUMS).

The labels are fixed by these tables and written to OUT/labels.json before any
audio is rendered or copied; file names are neutral (sound-0001.wav).

Usage: make_mixed_sources_set.py OUT
Writes OUT/heldout/<kind>/<label>/<file>, OUT/labels.json (entries with
split, kind, label, source, path) and prints the counts. The labels as first
made, paths relative to OUT, are kept beside this script in
mixed_sources_labels.json.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

import make_soundfont_set as soundfont
import make_wide_set as wide

GM_BANK = "/usr/share/sounds/sf2/sf_GMbank.sf2"
FREEPATS_CFG = "/etc/timidity/freepats.cfg"
AVL_KITS = {
    "Black_Pearl_4_LV2": "/usr/share/sounds/sf2/Black_Pearl_4_LV2.sf2",
    "Red_Zeppelin_4_LV2": "/usr/share/sounds/sf2/Red_Zeppelin_4_LV2.sf2",
}
LMMS = "/usr/share/lmms/samples"

# The AVL kits are one preset each with one drum a key; the samples are named
# after the drum (36-Pearl22Kick, 37-SideStick, 42-SabianRockHatClosed, ...);
# the maraca's samples are named 64 but the preset plays them on key 61.
AVL_DRUMS = {
    "Kick": [36],
    "Rimshot": [37],
    "Snare": [38, 40],
    "Clap": [39],
    "Tom": [41, 43, 45, 47],
    "Hi-hat": [42, 44, 46, 48],
    "Cymbal": [49, 50, 51, 52, 53, 55, 57, 58, 59, 60],
    "Tambourine": [54],
    "Cowbell": [56],
    "Maracas": [61],
}
AVL_VELOCITIES = [120, 90, 60]

# LMMS samples by label, matched on the file name before its extension.
# Claves, wood blocks, zaps, synth basses named after a machine, synthetic
# strings and choirs, and the bell choir are left out as not plainly one label.
LMMS_DRUMS = {
    "Kick": r"drums/(bassdrum|kick)",
    "Rimshot": r"drums/(rim|sidestick|snare_rim|nasty_rim)",
    "Snare": r"drums/(snare(?!_rim)|nasty_snare)",
    "Clap": r"drums/clap",
    "Hi-hat": r"drums/hihat",
    "Tom": r"drums/tom",
    "Cymbal": r"drums/(crash|ride)",
    "Maracas": r"drums/shaker",
}
LMMS_PITCHED = {
    "Keys": r"instruments/(piano|church_organ|e_organ|e_piano|harpsichord)",
    "Bass": r"(instruments/bassslap|basses/(bass\d|bass_(hard|punch|acid)|rave_bass|horror_bass))",
    "Strings": r"(instruments/(cello|violin_double_stop|violin_fingered)|stringsnpads/strings)",
    "Pluck": r"instruments/violin_pizzicato",
    "Brass & Winds": r"(instruments/(flute|trumpet)|latin/latin_brass)",
    "Guitar": r"(instruments/steel_guitar|latin/latin_guitar)",
    "Pad": r"stringsnpads/juno_pad",
    "Vocal": r"stringsnpads/chorus",
}
LMMS_FOLDERS = ["drums", "instruments", "basses", "latin", "stringsnpads"]


def freepats_table():
    """The programs and drum keys freepats.cfg names a patch for."""
    programs, keys = set(), set()
    current = None
    for line in open(FREEPATS_CFG):
        line = line.split("#")[0].strip()
        if line.startswith("bank"):
            current = programs
        elif line.startswith("drumset"):
            current = keys
        elif current is not None and re.match(r"\d+\s+\S+\.pat", line):
            current.add(int(line.split()[0]))
    return programs, keys


def render_timidity(program, notes, out_paths, channel=0, velocity=100):
    """As make_wide_set.render, through timidity with the freepats patches.
    timidity also reads the system's default configuration, which may name a
    soundfont; only programs and keys freepats names are asked for, and a
    render that loaded anything from a soundfont fails."""
    with tempfile.TemporaryDirectory() as tmp:
        mid = os.path.join(tmp, "in.mid")
        wav = os.path.join(tmp, "out.wav")
        with open(mid, "wb") as f:
            f.write(wide.midi_file(program, notes, channel, velocity))
        run = subprocess.run(["timidity", "-c", FREEPATS_CFG, "-idvv", "-Ow", "-s", str(wide.RATE), "-o", wav, mid],
                             check=True, capture_output=True, text=True)
        if "Loading SF" in run.stdout + run.stderr:
            sys.exit(f"timidity took program {program} (channel {channel + 1}) from a soundfont, not from freepats")
        wide.cut_into_notes(wav, out_paths)


def lmms_files():
    files = []
    for folder in LMMS_FOLDERS:
        for name in sorted(os.listdir(os.path.join(LMMS, folder))):
            if name.endswith(".ogg"):
                files.append(f"{folder}/{name}")
    return files


def label_of(relative, table):
    stem = os.path.splitext(relative)[0]
    found = [label for label, pattern in table.items() if re.match(pattern, stem)]
    if len(found) > 1:
        sys.exit(f"{relative} matches {found}: the tables must name one label a file")
    return found[0] if found else None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    for needed in [GM_BANK, FREEPATS_CFG, LMMS, *AVL_KITS.values()]:
        if not os.path.exists(needed):
            sys.exit(f"{needed} is missing: install the packages this script names")
    entries = []
    jobs = []
    serial = [0]

    def neutral(ext=".wav"):
        serial[0] += 1
        return f"sound-{serial[0]:04d}{ext}"

    def group(kind, label, items, source):
        return [wide.add(entries, out, "heldout", kind, label, neutral(), source(i))["path"] for i in items]

    free_programs, free_keys = freepats_table()
    for label, programs in wide.PITCHED.items():
        notes = wide.NOTES["low" if label in wide.LOW else "mid"]
        for program in programs:
            paths = group("pitched", label, notes, lambda n: f"sf_GMbank program {program} note {n}")
            jobs.append(("fluidsynth", GM_BANK, 0, 100, program, notes, paths))
        for program in programs:
            if program in free_programs:
                paths = group("pitched", label, notes, lambda n: f"freepats program {program} note {n}")
                jobs.append(("timidity", None, 0, 100, program, notes, paths))
    for velocity in soundfont.VELOCITIES:
        for label, keys in soundfont.DRUMS.items():
            paths = group("drums", label, keys, lambda k: f"sf_GMbank percussion key {k} velocity {velocity}")
            jobs.append(("fluidsynth", GM_BANK, soundfont.PERCUSSION_CHANNEL, velocity, 0, keys, paths))
            keys = [k for k in keys if k in free_keys]
            paths = group("drums", label, keys, lambda k: f"freepats percussion key {k} velocity {velocity}")
            jobs.append(("timidity", None, soundfont.PERCUSSION_CHANNEL, velocity, 0, keys, paths))
    for kit, path in AVL_KITS.items():
        for velocity in AVL_VELOCITIES:
            for label, keys in AVL_DRUMS.items():
                paths = group("drums", label, keys, lambda k: f"{kit}: key {k} velocity {velocity}")
                jobs.append(("fluidsynth", path, 0, velocity, 0, keys, paths))
    copies = []
    for relative in lmms_files():
        for kind, table in (("drums", LMMS_DRUMS), ("pitched", LMMS_PITCHED)):
            label = label_of(relative, table)
            if label:
                e = wide.add(entries, out, "heldout", kind, label, neutral(".ogg"), f"lmms: {relative}")
                copies.append((os.path.join(LMMS, relative), e["path"]))

    wide.write_labels(out, entries)
    for tool, font, channel, velocity, program, notes, paths in jobs:
        if not paths:
            continue
        if tool == "fluidsynth":
            wide.render(program, notes, paths, soundfont=font, channel=channel, velocity=velocity)
        else:
            render_timidity(program, notes, paths, channel=channel, velocity=velocity)
    for source, target in copies:
        shutil.copyfile(source, target)
    wide.print_counts(entries)


if __name__ == "__main__":
    main()
