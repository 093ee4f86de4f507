#!/usr/bin/env python3
"""A labelled set of the kinds the instrument sets lack: animal calls, birds
and insects, water, fire, rain and thunder, traffic and machines, explosions,
gunshots and impacts, footsteps, crowds and clicks, with a few instruments and
drums of the same sources, from the sound folders of five Debian packages.
Every recording is in the held-out split; none is in another set.

Sources (apt-get install scratch freeciv-data supertux-data sound-icons
tuxpaint-data):
  scratch        GPL-2 (its copyright file): Media/Sounds, grouped in
                 folders by what they are (Animal, Effects, Human, ...)
  freeciv-data   GPL-2+: stdsounds, explosions, cannons, machine guns,
                 splashes, a footstep and breaking walls
  supertux-data  GPL-2+ / CC-BY-SA: the game's sound effects
  sound-icons    GPL-2+: short instrument and bird sounds
  tuxpaint-data  GPL-2+: the program's clicks, bell and harp

Each file is labelled by its path below its package's folder (extension
dropped, matched whole) against the tables below, fixed before any figure is
taken; files the tables do not name (music, cries of people, doors, spells,
sounds whose names leave the category open) are left out. A recording's kind
is that of its label (KINDS). Files are copied under neutral names.

Usage: make_other_kinds_set.py OUT
Writes OUT/heldout/<kind>/<label>/<file>, OUT/labels.json and prints the
counts; the labels as made (paths relative to OUT) are kept beside this script
as other_kinds_labels.json.
"""
import argparse
import os
import shutil
import sys

import named_sets as named

ROOTS = {
    "scratch": "/usr/share/scratch/Media/Sounds",
    "freeciv": "/usr/share/games/freeciv/stdsounds",
    "supertux": "/usr/share/games/supertux2/sounds",
    "sound-icons": "/usr/share/sounds/sound-icons",
    "tuxpaint": "/usr/share/tuxpaint/sounds",
}

# A label for a file's stem, matched whole (regular expressions, by source).
TABLES = {
    "scratch": {
        "Birds": r"Animal/(Bird|Duck|Goose|Owl|Rooster)",
        "Insects": r"Animal/Crickets?",
        "Animals": r"Animal/(Cat|Dog\d|Horse|Kitten|Meow|SeaLion|WolfHowl)",
        "Bells": r"Effects/BellToll",
        "Water": r"Effects/(Bubbles|Plunge|Ripples|WaterDrop|WaterRunning)",
        "Traffic": r"Effects/(CarPassing|MotorcyclePassing)",
        "Machinery": r"Effects/SewingMachine",
        "Click": r"Effects/Typing",
        "FX": r"Electronic/(Laser\d|Zoop|Whoop|Spiral|SpaceRipple|ComputerBeeps\d)",
        "Footsteps": r"Human/Footsteps-\d",
        "Snap": r"Human/FingerSnap",
        "Crowd": r"Human/PartyNoise",
        "Cymbal": r"Percussion/(CymbalCrash|RideCymbal)",
        "Clap": r"Percussion/HandClap",
        "Percussion": r"Percussion/Shaker",
        "Guitar": r"Instruments/GuitarStrum",
        "Brass & Winds": r"Instruments/Trumpet\d",
        "Vocal": r"Vocals/(Singer\d|Come-and-play|Doy-doy-doy|Got-inspiration|Hey-yay-hey|Join-us|Oooo-badada|"
                 r"Sing-me-a-song|Ya)",
    },
    "freeciv": {
        "FX": r"(LrgExpl|SmlExpl|LrgCan|MedCan|Mortar|MgBar\d|MgHeavy|woodbrk|metbrk|wall01)",
        "Water": r"(Splash|inh2o)",
        "Footsteps": r"foot\d",
    },
    "supertux": {
        "FX": r"(explosion|firecracker|fireworks|shoot|dartfire|brick|thud|stomp|splat|squish|icecrash|cracking)",
        "Fire": r"(fire|flame)",
        "Rain": r"rain",
        "Thunder": r"(thunder|lightning)",
        "Water": r"(splash|waterfall)",
        "Machinery": r"saw",
        "Click": r"ticking",
        "Bells": r"savebell(2|_low)",
    },
    "sound-icons": {
        "Birds": r"canary-long",
        "Keys": r"(cembalo-\d+|klavichord-\d+|piano-\d+|electric-piano-\d+)",
        "Guitar": r"guitar-\d+",
        "Brass & Winds": r"trumpet-\d+",
        "Strings": r"violoncello-\d+",
        "Mallet": r"xylofon",
        "Percussion": r"percussion-\d+",
    },
    "tuxpaint": {
        "Click": r"(click|keyclick)",
        "Bells": r"typewriterbell",
        "Pluck": r"harp",
    },
}

PITCHED = {"Keys", "Guitar", "Brass & Winds", "Strings", "Mallet", "Pluck", "Vocal"}
DRUMS = {"Cymbal", "Clap", "Percussion"}
EXTENSIONS = (".wav", ".ogg", ".mp3")


def kind_of(label):
    return "pitched" if label in PITCHED else "drums" if label in DRUMS else "everyday"


def copier(original):
    return lambda target: shutil.copyfile(original, target)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    for root in ROOTS.values():
        if not os.path.isdir(root):
            sys.exit(f"{root} is missing: install the packages this script names")
    chosen = []
    for source, root in ROOTS.items():
        for relative in named.files(root, EXTENSIONS):
            label = named.label_of(os.path.splitext(relative)[0], TABLES[source])
            if label:
                chosen.append((source, relative, label, os.path.splitext(relative)[1].lower(),
                               copier(os.path.join(root, relative))))
    named.write_set(out, chosen, kind_of)


if __name__ == "__main__":
    main()
