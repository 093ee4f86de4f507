#!/usr/bin/env python3
"""A flat folder of real one-shots for the indexing benchmark: links to the
recordings of Debian's hydrogen-drumkits and hydrogen-drumkits-effects (the
licences per kit are in their copyright files), named <kit>--<file>.

Usage: make_one_shots.py OUT [--count 1000]
"""
import argparse
import os
import re
import sys

KITS = "/usr/share/hydrogen/data/drumkits"
AUDIO = (".wav", ".flac", ".aif", ".aiff")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--count", type=int, default=1000)
    args = parser.parse_args()
    found = []
    for folder, _, files in os.walk(KITS):
        kit = os.path.relpath(folder, KITS).split(os.sep)[0]
        for f in files:
            if f.lower().endswith(AUDIO):
                found.append((kit, os.path.join(folder, f)))
    found.sort()
    if len(found) < args.count:
        sys.exit(f"only {len(found)} recordings: install hydrogen-drumkits and hydrogen-drumkits-effects")
    os.makedirs(args.out, exist_ok=True)
    for kit, path in found[: args.count]:
        link = os.path.join(args.out, re.sub(r"[^A-Za-z0-9._-]", "_", kit + "--" + os.path.basename(path)))
        if not os.path.lexists(link):
            os.symlink(path, link)
    print(len(os.listdir(args.out)), "one-shots in", args.out)


if __name__ == "__main__":
    main()
