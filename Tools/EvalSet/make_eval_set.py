#!/usr/bin/env python3
"""Builds a labelled set of real recordings from Debian packages, for the
listening model's benchmarks. Nothing here is committed as audio: the files
are linked from the installed packages into OUT.

Sources (install them first: apt-get install hydrogen-drumkits
sound-theme-freedesktop):
  hydrogen-drumkits        GPL-2+, GPL-2, CC-BY-3.0, CC-BY-SA-3.0, CC0 per kit
                           (/usr/share/doc/hydrogen-drumkits/copyright)
  sound-theme-freedesktop  GPL-2+ / CC-BY-SA (its copyright file)

Labels come from the kits' own instrument names (drumkit.xml) and file
names, mapped to the library's categories by the words below; instruments
whose name maps to no category are left out. Kits are split whole, so no
kit's recordings are in both: every other kit in name order is held out
for the benchmark, the rest is the development set the category prompts are
chosen on.

Usage: make_eval_set.py OUT [--per-label N]
Writes OUT/{development,heldout}/<label>/<kit>--<file> links and OUT/labels.json.
"""
import argparse
import json
import os
import re
import sys
import xml.etree.ElementTree as ET

KITS = "/usr/share/hydrogen/data/drumkits"
THEME = "/usr/share/sounds/freedesktop/stereo"

# Word patterns of an instrument's name to categories, first match wins.
WORDS = [
    ("Cowbell", r"cow ?bell|\bcb\d*\b"),
    ("Tambourine", r"tamb"),
    ("Maracas", r"shak|maraca"),
    ("Clap", r"clap|\bhand\b"),
    ("Rimshot", r"\brim|stick"),
    ("Hi-hat", r"hi.?hat|\bhh|\bhat\b|hihat"),
    ("Cymbal", r"crash|ride|cymbal|splash|china"),
    ("Tom", r"\btom|\bht\b|\bmt\b|\blt\b"),
    ("Kick", r"kick|\bbd\b|\bbd\d|bass ?drum|bassdrum"),
    ("Snare", r"snare|\bsd\b|\bsd\d"),
    ("Percussion", r"conga|bongo|djemb|tabla|timbal|udu|cajon"),
]


def label_of(*names):
    text = " ".join(names).lower().replace("_", " ").replace("-", " ")
    for label, pattern in WORDS:
        if re.search(pattern, text):
            return label
    return None


def kit_files(kit_dir):
    """(instrument name, file) pairs of a kit, from its drumkit.xml."""
    xml = os.path.join(kit_dir, "drumkit.xml")
    if not os.path.exists(xml):
        return []
    root = ET.parse(xml).getroot()
    ns = re.match(r"\{.*\}", root.tag)
    ns = ns.group(0) if ns else ""
    out = []
    for instrument in root.iter(ns + "instrument"):
        name = instrument.findtext(ns + "name") or ""
        for filename in instrument.iter(ns + "filename"):
            path = os.path.join(kit_dir, filename.text or "")
            if os.path.isfile(path):
                out.append((name, path))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--per-label", type=int, default=40, help="at most N files of a label in each split")
    args = parser.parse_args()
    args.out = os.path.abspath(args.out)
    if not os.path.isdir(KITS):
        sys.exit("hydrogen-drumkits is not installed")

    kits = sorted(d for d in os.listdir(KITS) if os.path.isdir(os.path.join(KITS, d)))
    entries = []
    for index, kit in enumerate(kits):
        split = "heldout" if index % 2 == 1 else "development"
        seen = set()
        for name, path in kit_files(os.path.join(KITS, kit)):
            if path in seen:
                continue
            seen.add(path)
            label = label_of(name, os.path.basename(path))
            if label:
                entries.append({"split": split, "label": label, "kit": kit, "instrument": name, "source": path})
    if os.path.isdir(THEME):
        for f in sorted(os.listdir(THEME)):
            if f.startswith("bell") or "phone-incoming" in f:
                entries.append({"split": "heldout", "label": "Bells", "kit": "freedesktop", "instrument": f,
                                "source": os.path.join(THEME, f)})

    counts = {}
    kept = []
    for e in entries:
        key = (e["split"], e["label"])
        if counts.get(key, 0) >= args.per_label:
            continue
        counts[key] = counts.get(key, 0) + 1
        folder = os.path.join(args.out, e["split"], e["label"])
        os.makedirs(folder, exist_ok=True)
        link = os.path.join(folder, re.sub(r"[^A-Za-z0-9._-]", "_", e["kit"]) + "--" + os.path.basename(e["source"]))
        if not os.path.lexists(link):
            os.symlink(e["source"], link)
        e["path"] = link
        kept.append(e)
    with open(os.path.join(args.out, "labels.json"), "w") as f:
        json.dump(kept, f, indent=1)
    for (split, label), n in sorted(counts.items()):
        print(f"{split}\t{label}\t{n}")


if __name__ == "__main__":
    main()
