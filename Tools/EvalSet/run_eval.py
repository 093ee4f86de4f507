#!/usr/bin/env python3
"""The listening model's quality on the held-out part of the set
make_eval_set.py builds: text-query precision at 10, Find Similar precision
at 10 by label and the category accuracy of the prompt matrices, for the
installed CLAP pack and, in the same run, the built-in embedder.

Usage: run_eval.py SET VELKDEV CLAP_MODELS_DIR [--split heldout] [--unprepared]
--unprepared gives the CLAP model each file's decoded start without the
silence trim and gain of indexing (what the checkpoint's own extractor is
given), to measure what that preparation costs.
Precision at 10 counts hits among the first min(10, relevant) results, so a
label with fewer than 10 recordings can still reach 1.
"""
import argparse
import json
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

# Descriptions that avoid the recordings' own names, with the labels they ask for.
QUERIES = [
    ("low boomy thud", {"Kick"}),
    ("deep punchy bass drum", {"Kick"}),
    ("a dull low thump", {"Kick"}),
    ("bright metallic shimmer", {"Cymbal", "Hi-hat"}),
    ("a long washy crash of metal", {"Cymbal"}),
    ("a short ticking metallic chick", {"Hi-hat"}),
    ("a tight sizzling tick", {"Hi-hat"}),
    ("a sharp crack with rattling wires", {"Snare"}),
    ("a crisp backbeat hit", {"Snare"}),
    ("dry hand clap", {"Clap"}),
    ("a hollow pitched drum", {"Tom"}),
    ("a resonant falling drum note", {"Tom"}),
    ("a hollow metal clank", {"Cowbell"}),
    ("jingling metal discs", {"Tambourine"}),
    ("a hand slap on a skin drum", {"Percussion"}),
    ("a woody click on the edge of a drum", {"Rimshot"}),
    ("a ringing chime", {"Bells"}),
    ("seeds rattling in a gourd", {"Maracas"}),
]


def velkdev_json(velkdev, args, models):
    env = dict(os.environ, TESSMERE_MODELS_DIR=os.path.abspath(models))
    out = subprocess.run([velkdev, *args], env=env, check=False, capture_output=True, text=True)
    text = out.stdout.strip()
    try:
        doc = json.loads(text)
    except json.JSONDecodeError:
        doc = [json.loads(line) for line in text.splitlines() if line.strip()]
    return doc if isinstance(doc, list) else [doc]


def normalised(rows):
    m = np.array(rows, dtype=np.float32)
    return m / np.maximum(np.linalg.norm(m, axis=1, keepdims=True), 1e-12)


def precision(ranked_labels, wanted, relevant):
    k = min(10, relevant)
    return sum(1 for l in ranked_labels[:k] if l in wanted) / k if k else None


def measure(name, velkdev, models, entries, with_text, unprepared=False):
    paths = [e["path"] for e in entries]
    labels = [e["label"] for e in entries]
    docs = velkdev_json(velkdev, ["embed", *(["--unprepared"] if unprepared else []), *paths], models)
    by_path = {d.get("path"): d for d in docs if "embedding" in d}
    keep = [i for i, p in enumerate(paths) if p in by_path]
    paths = [paths[i] for i in keep]
    labels = [labels[i] for i in keep]
    embedder = by_path[paths[0]]["embedder"] if paths else {}
    X = normalised([by_path[p]["embedding"] for p in paths])
    result = {"embedder": embedder.get("name"), "version": embedder.get("version"), "sounds": len(paths)}

    sims = X @ X.T
    scores = []
    for i in range(len(paths)):
        order = [j for j in np.argsort(-sims[i]) if j != i]
        relevant = labels.count(labels[i]) - 1
        p = precision([labels[j] for j in order], {labels[i]}, relevant)
        if p is not None:
            scores.append(p)
    result["similarP10"] = float(np.mean(scores))

    if with_text:
        texts = velkdev_json(velkdev, ["embed-text", *[q for q, _ in QUERIES]], models)
        per_query = {}
        for (query, wanted), doc in zip(QUERIES, texts):
            q = normalised([doc["embedding"]])[0]
            order = np.argsort(-(X @ q))
            relevant = sum(1 for l in labels if l in wanted)
            per_query[query] = precision([labels[j] for j in order], wanted, relevant)
        result["queries"] = per_query
        result["descriptionP10"] = float(np.mean([v for v in per_query.values() if v is not None]))

        with tempfile.NamedTemporaryFile(suffix=".f32", delete=False) as f:
            for row in X:
                f.write(struct.pack("<%df" % len(row), *row))
            raw = f.name
        classified = velkdev_json(velkdev, ["categorize", raw], models)
        os.unlink(raw)
        rows = classified[0]["results"]
        assigned = [r["category"] for r in rows]
        best = [r["top"][0]["name"] if r["top"] else None for r in rows]
        result["categoryAccuracy"] = float(np.mean([a == l for a, l in zip(assigned, labels)]))
        result["categoryTop1"] = float(np.mean([b == l for b, l in zip(best, labels)]))
        confusion = {}
        for b, l in zip(best, labels):
            confusion.setdefault(l, {}).setdefault(b, 0)
            confusion[l][b] += 1
        result["confusion"] = confusion
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("set")
    parser.add_argument("velkdev")
    parser.add_argument("models")
    parser.add_argument("--split", default="heldout")
    parser.add_argument("--unprepared", action="store_true")
    args = parser.parse_args()
    entries = [e for e in json.load(open(os.path.join(args.set, "labels.json"))) if e["split"] == args.split]
    empty = tempfile.mkdtemp(prefix="no-models-")
    out = {"split": args.split, "unprepared": args.unprepared, "loadBefore": os.getloadavg()[0],
           "clap": measure("clap", args.velkdev, args.models, entries, True, args.unprepared),
           "builtIn": measure("built-in", args.velkdev, empty, entries, False),
           "loadAfter": os.getloadavg()[0]}
    json.dump(out, sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()
