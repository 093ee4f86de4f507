#!/usr/bin/env python3
"""A small labelled set of everyday sounds (footsteps, fire, water, birds,
animals) from two games' sound folders, labelled by their file names and
copied under neutral names, to check that a category classifier fitted on
instruments and drums still names the sounds of places and things. Every
recording is in the held-out split; none is in another set.

Sources (apt-get install minetest-data wesnoth-1.16-data):
  minetest-data      the sounds of minetest_game's mods (the package's
                     copyright file names the licences of its media)
  wesnoth-1.16-data  data/core/sounds (GPL-2+, its copyright file)

Usage: make_everyday_set.py OUT
Writes OUT/heldout/everyday/<label>/<file> and OUT/labels.json; the labels as
made (paths relative to OUT) are kept beside this script as everyday_labels.json.
"""
import argparse
import os
import shutil
import sys

import make_mixed_sources_set as mixed
import make_wide_set as wide

MINETEST = "/usr/share/games/minetest/games/minetest_game/mods"
WESNOTH = "/usr/share/games/wesnoth/1.16/data/core/sounds"

# A label for a file's stem (its path below the folder, extension dropped,
# matched from its start); sounds whose names leave the category open (doors,
# digging, spells, cries of people) are left out.
TABLE = {
    "Footsteps": r"default/sounds/default_\w+_footstep(\.\d+)?$",
    "Fire": r"(fire/sounds/fire_(fire\.\d+|small|large)|ambient/campfire)$",
    "Water": r"env_sounds/sounds/env_sounds_water\.\d+$",
    "Birds": r"ambient/birds\d$",
    "Animals": r"wolf-growl-\d$",
}


def files():
    found = []
    for root, prefix in ((MINETEST, "minetest"), (WESNOTH, "wesnoth")):
        for folder, _, names in os.walk(root):
            for name in names:
                if name.endswith(".ogg"):
                    relative = os.path.relpath(os.path.join(folder, name), root)
                    found.append((prefix, root, relative))
    return sorted(found)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    args = parser.parse_args()
    out = os.path.abspath(args.out)
    for needed in (MINETEST, WESNOTH):
        if not os.path.isdir(needed):
            sys.exit(f"{needed} is missing: install the packages this script names")
    chosen = []
    for prefix, root, relative in files():
        label = mixed.label_of(relative, TABLE)
        if label:
            chosen.append((label, prefix, root, relative))
    entries, originals = [], []
    for serial, (label, prefix, root, relative) in enumerate(chosen, 1):
        wide.add(entries, out, "heldout", "everyday", label, f"sound-{serial:04d}.ogg", f"{prefix} {relative}")
        originals.append(os.path.join(root, relative))
    wide.write_labels(out, entries)
    for entry, original in zip(entries, originals):
        shutil.copyfile(original, entry["path"])
    wide.print_counts(entries)


if __name__ == "__main__":
    main()
