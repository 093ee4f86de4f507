#!/usr/bin/env python3
"""A labelled set wider than drum kits, for choosing the category prompts and
measuring them: pitched instruments, voices, everyday sounds and drums, each
split into a development part and a held-out part that share no instrument,
voice, word or kit. Nothing here is committed as audio: files are rendered
or linked from installed Debian packages into OUT.

Sources (apt-get install fluid-soundfont-gm fluidsynth espeak-ng
sound-theme-freedesktop hydrogen-drumkits):
  fluid-soundfont-gm       MIT (its copyright file): General MIDI programs,
                           rendered note by note with fluidsynth
  espeak-ng                GPL-3+: spoken words
  sound-theme-freedesktop  GPL-2+ / CC-BY-SA: desktop sounds
  hydrogen-drumkits        as make_eval_set.py says; the same kits and split

The labels are fixed by the tables below, written to OUT/labels.json before
anything is measured. Pitched programs alternate between the two parts in
program order within their label; words and voices alternate in list order;
desktop sounds alternate in name order within their label.

Usage: make_wide_set.py OUT
Writes OUT/<split>/<kind>/<label>/<file>, OUT/labels.json (entries with
split, kind, label, source, path) and prints the counts.
"""
import argparse
import json
import os
import struct
import subprocess
import sys
import tempfile
import wave

import make_eval_set

SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
THEME = "/usr/share/sounds/freedesktop/stereo"
RATE = 44100

# General MIDI programs (0-based) by label. Programs whose family the category
# set names twice (synth strings, synth effects, ethnic percussion) are left out.
PITCHED = {
    "Keys": [0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20],
    "Mallet": [8, 9, 10, 11, 12, 13],
    "Guitar": [24, 25, 26, 27, 28, 29, 30, 31],
    "Bass": [32, 33, 34, 35, 36, 37, 38, 39],
    "Strings": [40, 41, 42, 43, 44, 48, 49],
    "Pluck": [45, 46, 104, 105, 106, 107, 108],
    "Vocal": [52, 53, 54],
    "Brass & Winds": [56, 57, 58, 59, 60, 61, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 78, 79],
    "Synth": [62, 63],
    "Lead": [80, 81, 82, 83, 84, 85, 86, 87],
    "Pad": [88, 89, 90, 91, 92, 93, 94, 95],
    "Bells": [14, 112],
}
# General MIDI sound effects that name an everyday sound.
EFFECTS = {"Water": [122], "Birds": [123], "Aircraft": [125], "Crowd": [126]}
LOW = {"Bass"}
NOTES = {"low": [28, 33, 40, 45], "mid": [48, 55, 60, 67], "effect": [60, 72]}
NOTE_SECONDS = 1.6
SLOT_SECONDS = 3.0

WORDS_DEV = ["hello", "seven", "window", "garden", "yesterday", "coffee", "river", "thank you", "morning",
             "number", "listen", "table"]
WORDS_HELD = ["goodbye", "three", "kitchen", "tomorrow", "paper", "mountain", "please", "evening", "letter",
              "music", "yellow", "open"]
VOICES_DEV = ["en-us", "en-gb+f3", "en-gb-scotland+m3"]
VOICES_HELD = ["en-gb", "en-us+f2", "en-029+m5"]

# Desktop sounds by label; the channel names are spoken, the rest are tones,
# clicks and bells. The test signal (noise) is left out.
THEME_LABELS = {
    "Speech": ["audio-channel-"],
    "Bells": ["bell", "phone-incoming-call", "alarm-clock-elapsed"],
    "Click": ["camera-shutter", "audio-volume-change", "screen-capture"],
    "FX": ["complete", "device-", "dialog-", "message", "network-", "power-", "service-", "suspend-", "trash-",
           "window-", "phone-outgoing-"],
}


def midi_file(program, notes, channel=0, velocity=100):
    """A one-track MIDI file: the program, then each note for NOTE_SECONDS in
    a slot of SLOT_SECONDS (480 ticks a beat at 120 beats a minute)."""
    ticks = 960  # ticks a second
    events = bytearray()

    def var(n):
        out = [n & 0x7F]
        n >>= 7
        while n:
            out.append(0x80 | (n & 0x7F))
            n >>= 7
        return bytes(reversed(out))

    events += var(0) + bytes([0xC0 | channel, program])
    pending = 0
    for note in notes:
        events += var(pending) + bytes([0x90 | channel, note, velocity])
        events += var(int(NOTE_SECONDS * ticks)) + bytes([0x80 | channel, note, 0])
        pending = int((SLOT_SECONDS - NOTE_SECONDS) * ticks)
    events += var(pending) + b"\xff\x2f\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480)
    return header + b"MTrk" + struct.pack(">I", len(events)) + bytes(events)


def render(program, notes, out_paths, soundfont=SOUNDFONT, channel=0, velocity=100):
    """Renders the notes with fluidsynth and cuts the result into one file a
    note. Channel 9 is the General MIDI percussion channel: its notes are
    drums and the program is ignored."""
    with tempfile.TemporaryDirectory() as tmp:
        mid = os.path.join(tmp, "in.mid")
        wav = os.path.join(tmp, "out.wav")
        with open(mid, "wb") as f:
            f.write(midi_file(program, notes, channel, velocity))
        subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-r", str(RATE), "-F", wav, "-T", "wav",
                        soundfont, mid], check=True, capture_output=True)
        cut_into_notes(wav, out_paths)


def cut_into_notes(wav, out_paths):
    """Cuts a rendering of notes SLOT_SECONDS apart into one file a note."""
    with wave.open(wav) as w:
        channels, width, rate = w.getnchannels(), w.getsampwidth(), w.getframerate()
        frames = w.readframes(w.getnframes())
    slot = int(SLOT_SECONDS * rate) * channels * width
    for i, path in enumerate(out_paths):
        with wave.open(path, "wb") as o:
            o.setnchannels(channels)
            o.setsampwidth(width)
            o.setframerate(rate)
            o.writeframes(frames[i * slot:(i + 1) * slot])


def add(entries, out, split, kind, label, name, source):
    folder = os.path.join(out, split, kind, label)
    os.makedirs(folder, exist_ok=True)
    entry = {"split": split, "kind": kind, "label": label, "source": source, "path": os.path.join(folder, name)}
    entries.append(entry)
    return entry


def write_labels(out, entries):
    """The labels go to disk before any audio is rendered or measured."""
    with open(os.path.join(out, "labels.json"), "w") as f:
        json.dump(entries, f, indent=1)


def print_counts(entries):
    counts = {}
    for e in entries:
        key = (e["split"], e["kind"], e["label"])
        counts[key] = counts.get(key, 0) + 1
    for (split, kind, label), n in sorted(counts.items()):
        print(f"{split}\t{kind}\t{label}\t{n}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    for needed in (SOUNDFONT, THEME, make_eval_set.KITS):
        if not os.path.exists(needed):
            sys.exit(f"{needed} is missing: install the packages this script names")
    entries = []
    # Neutral names: the file names say nothing of the label.
    serial = [0]

    def neutral(ext):
        serial[0] += 1
        return f"sound-{serial[0]:04d}{ext}"

    renders = []
    for kind, table in (("pitched", PITCHED), ("everyday", EFFECTS)):
        for label, programs in table.items():
            for index, program in enumerate(programs):
                split = "development" if index % 2 == 0 else "heldout"
                if kind == "everyday":
                    split = "heldout"  # one program each: nothing of these is chosen on
                notes = NOTES["effect" if kind == "everyday" else "low" if label in LOW else "mid"]
                group = [add(entries, out, split, kind, label, neutral(".wav"), f"GM program {program} note {n}")
                         for n in notes]
                renders.append((program, notes, [e["path"] for e in group]))

    for split, words, voices in (("development", WORDS_DEV, VOICES_DEV), ("heldout", WORDS_HELD, VOICES_HELD)):
        for i, word in enumerate(words):
            voice = voices[i % len(voices)]
            e = add(entries, out, split, "voices", "Speech", neutral(".wav"), f"espeak-ng {voice}: {word}")
            subprocess.run(["espeak-ng", "-v", voice, "-w", e["path"], word], check=True, capture_output=True)

    theme_files = sorted(f for f in os.listdir(THEME) if f.endswith(".oga"))
    for label, prefixes in THEME_LABELS.items():
        files = [f for f in theme_files if any(f.startswith(p) for p in prefixes)]
        kind = "voices" if label == "Speech" else "everyday"
        for index, f in enumerate(files):
            split = "development" if index % 2 == 0 else "heldout"
            e = add(entries, out, split, kind, label, neutral(".oga"), f"freedesktop {f}")
            os.symlink(os.path.join(THEME, f), e["path"])

    with tempfile.TemporaryDirectory() as tmp:
        make_eval_set_out = os.path.join(tmp, "drums")
        subprocess.run([sys.executable, make_eval_set.__file__, make_eval_set_out], check=True, capture_output=True)
        drums = json.load(open(os.path.join(make_eval_set_out, "labels.json")))
    for d in drums:
        if d["kit"] == "freedesktop":
            continue  # the desktop sounds are in the everyday part above
        e = add(entries, out, d["split"], "drums", d["label"], neutral(os.path.splitext(d["source"])[1]),
                f"hydrogen {d['kit']}: {os.path.basename(d['source'])}")
        os.symlink(d["source"], e["path"])

    write_labels(out, entries)
    for program, notes, paths in renders:
        render(program, notes, paths)
    print_counts(entries)


if __name__ == "__main__":
    main()
