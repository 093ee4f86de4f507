#!/usr/bin/env python3
"""One set made of several: the entries of each SET/labels.json, every one
of them in the split named beside it, written to OUT/labels.json (paths stay
where they are). Prompts chosen on a joined set can then be checked on each
of its parts by naming that part's split alone.

Usage: join_sets.py OUT SET=SPLIT [SET=SPLIT ...]
"""
import argparse
import json
import os

import make_wide_set as wide


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("parts", nargs="+", metavar="SET=SPLIT")
    args = parser.parse_args()
    entries = []
    for part in args.parts:
        folder, _, split = part.rpartition("=")
        if not folder or not split:
            parser.error(f"{part}: give it as SET=SPLIT")
        for e in json.load(open(os.path.join(folder, "labels.json"))):
            entries.append(dict(e, split=split, was=e["split"]))
    os.makedirs(args.out, exist_ok=True)
    wide.write_labels(args.out, entries)
    wide.print_counts(entries)


if __name__ == "__main__":
    main()
