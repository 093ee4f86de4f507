#!/usr/bin/env python3
"""Category accuracy on one split of the set make_wide_set.py builds, by
kind, through the program itself: the embeddings `velkdev embed` wrote are
classified by `velkdev categorize` (the installed model's prompt matrices,
as a library is classified), and each label is compared with what it
assigned (confidence 0.6 or more) and with its best class.

Usage: heldout_categories.py SET EMB.jsonl VELKDEV MODELS [--split heldout] [--confusion] [--by-source]
With --by-source the figures are also given for each source (the first word
of an entry's source: the soundfont, patch set, kit or sample collection).
"""
import argparse
import json
import os
import re
import struct
import subprocess
import tempfile

import numpy as np

import prompt_eval as pe

KINDS = ["pitched", "voices", "everyday", "drums", "loops"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("set")
    parser.add_argument("embeddings")
    parser.add_argument("velkdev")
    parser.add_argument("models")
    parser.add_argument("--split", default="heldout")
    parser.add_argument("--confusion", action="store_true")
    parser.add_argument("--by-source", action="store_true")
    args = parser.parse_args()
    entries = [e for e in json.load(open(os.path.join(args.set, "labels.json"))) if e["split"] == args.split]
    by_path = {d["path"]: d["embedding"] for d in pe.read_json_stream(args.embeddings) if "embedding" in d}
    missing = [e["path"] for e in entries if e["path"] not in by_path]
    entries = [e for e in entries if e["path"] in by_path]
    X = pe.unit([by_path[e["path"]] for e in entries]).astype(np.float32)
    with tempfile.NamedTemporaryFile(suffix=".f32", delete=False) as f:
        for row in X:
            f.write(struct.pack("<%df" % len(row), *row))
        raw = f.name
    out = subprocess.run([args.velkdev, "categorize", raw], env=dict(os.environ, TESSMERE_MODELS_DIR=os.path.abspath(args.models)),
                         check=True, capture_output=True, text=True).stdout
    os.unlink(raw)
    rows = pe.read_json_stream_text(out)[0]["results"]
    report = {"split": args.split, "recordings": len(entries), "missing": len(missing), "kinds": {}}

    def figures(chosen):
        out = {}
        for k in KINDS + ["all"]:
            idx = [i for i in chosen if k == "all" or entries[i]["kind"] == k]
            if not idx:
                continue
            right = [rows[i]["category"] == entries[i]["label"] for i in idx]
            best = [bool(rows[i]["top"]) and rows[i]["top"][0]["name"] == entries[i]["label"] for i in idx]
            out[k] = {"n": len(idx), "accuracy": float(np.mean(right)), "right": int(sum(right)),
                      "bestClass": float(np.mean(best))}
        return out

    report["kinds"] = figures(range(len(entries)))
    if args.by_source:
        sources = sorted(set(re.split(r"[ :]", e["source"])[0] for e in entries))
        report["sources"] = {s: figures([i for i, e in enumerate(entries) if re.split(r"[ :]", e["source"])[0] == s])
                             for s in sources}
    if args.confusion:
        confusion = {}
        for e, r in zip(entries, rows):
            key = f"{e['kind']} {e['label']}"
            got = r["category"] or "(none)"
            confusion.setdefault(key, {}).setdefault(got, 0)
            confusion[key][got] += 1
        report["confusion"] = confusion
    print(json.dumps(report, indent=1))


if __name__ == "__main__":
    main()
