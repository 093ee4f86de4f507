#!/usr/bin/env python3
"""Category accuracy of prompt sets on the set make_wide_set.py builds, split
by kind (pitched, voices, everyday, drums), with the program's own encoders:
the audio embeddings come from `velkdev embed` (the indexing preparation),
the prompt rows from `velkdev embed-text`, and each row is built as the
program builds it (the sum of "the sound of " + each prompt, made unit
length; softmax at scale 100; a category only at confidence 0.6 or more).

Usage:
  velkdev embed FILE... > EMB.jsonl        (once, over every path in labels.json)
  prompt_eval.py SET EMB.jsonl VELKDEV MODELS [--split development[,heldout]] [--half a|b]
                 [--sets candidates.py]
                 [--texts cache.json] [--confusion NAME]
Without --sets only the prompts of CategoryPrompts.cpp are measured.
candidates.py defines SETS = {name: [(category, [prompt, ...]), ...]}; it may call
program_prompts() for the program's own list.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import zlib

import numpy as np

PROMPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Sources", "VelkCore", "Features",
                       "Audio", "ML", "Categories", "CategoryPrompts.cpp")
SCALE = 100.0
MINIMUM_CONFIDENCE = 0.6


def program_prompts():
    text = open(PROMPTS).read()
    return [(name, re.findall(r'"([^"]*)"', body)) for name, body in re.findall(r'\{"([^"]+)",\s*\{([^}]*)\}\}', text)]


def group_of(entry):
    """What recordings share: a program's notes, a kit's drums. Halves of a
    set are cut between groups, so no program or kit is in both."""
    source = entry["source"]
    if entry["kind"] == "pitched":
        return re.sub(r" note \d+$", "", source)
    if entry["kind"] == "drums" and ":" in source:
        return source.split(":")[0]
    return source


def select(entries, splits, half=None):
    """The entries of the named splits (comma-separated), and with half
    ("a" or "b") only that half of their groups."""
    chosen = [e for e in entries if e["split"] in splits.split(",")]
    if half:
        chosen = [e for e in chosen if "ab"[zlib.crc32(group_of(e).encode()) % 2] == half]
    return chosen


def read_json_stream(path):
    """Every JSON value in the file, one after another (arrays flattened)."""
    return read_json_stream_text(open(path).read())


def text_embeddings(texts, velkdev, models, cache_path):
    cache = json.load(open(cache_path)) if cache_path and os.path.exists(cache_path) else {}
    missing = sorted(set(t for t in texts if t not in cache))
    for start in range(0, len(missing), 64):
        batch = missing[start:start + 64]
        out = subprocess.run([velkdev, "embed-text", *batch], env=dict(os.environ, TESSMERE_MODELS_DIR=os.path.abspath(models)),
                             check=True, capture_output=True, text=True).stdout
        docs = read_json_stream_text(out)
        for t, d in zip(batch, docs):
            cache[t] = d["embedding"]
    if cache_path:
        json.dump(cache, open(cache_path, "w"))
    return cache


def read_json_stream_text(text):
    decoder = json.JSONDecoder()
    out, at = [], 0
    while True:
        while at < len(text) and text[at].isspace():
            at += 1
        if at >= len(text):
            return out
        value, at = decoder.raw_decode(text, at)
        out.extend(value if isinstance(value, list) else [value])


def unit(m):
    m = np.asarray(m, dtype=np.float64)
    return m / np.maximum(np.linalg.norm(m, axis=-1, keepdims=True), 1e-12)


def matrix(prompt_set, cache):
    rows = []
    for _, prompts in prompt_set:
        rows.append(unit(np.sum([cache["the sound of " + p] for p in prompts], axis=0)))
    return np.array(rows)


def classify(X, M, names):
    logits = SCALE * X @ M.T
    logits -= logits.max(axis=1, keepdims=True)
    p = np.exp(logits)
    p /= p.sum(axis=1, keepdims=True)
    best = p.argmax(axis=1)
    return [names[b] for b in best], p.max(axis=1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("set")
    parser.add_argument("embeddings")
    parser.add_argument("velkdev")
    parser.add_argument("models")
    parser.add_argument("--split", default="development", help="splits, comma-separated")
    parser.add_argument("--half", choices=["a", "b"], help="only one half of the groups")
    parser.add_argument("--sets")
    parser.add_argument("--texts")
    parser.add_argument("--confusion")
    args = parser.parse_args()

    entries = select(json.load(open(os.path.join(args.set, "labels.json"))), args.split, args.half)
    by_path = {d["path"]: d["embedding"] for d in read_json_stream(args.embeddings) if "embedding" in d}
    entries = [e for e in entries if e["path"] in by_path]
    X = unit([by_path[e["path"]] for e in entries])
    labels = [e["label"] for e in entries]
    kinds = [e["kind"] for e in entries]

    sets = {"program": program_prompts()}
    if args.sets:
        scope = {"program_prompts": program_prompts}
        exec(open(args.sets).read(), scope)
        sets.update(scope["SETS"])
    texts = ["the sound of " + p for s in sets.values() for _, ps in s for p in ps]
    cache = text_embeddings(texts, args.velkdev, args.models, args.texts)

    kind_names = ["pitched", "voices", "everyday", "drums"]
    header = "set".ljust(24) + "".join(f"{k:>16}" for k in kind_names + ["all"])
    print(f"{args.split}: {len(entries)} recordings ({', '.join(f'{k} {kinds.count(k)}' for k in kind_names)})")
    print(header + "   (accuracy at confidence >= 0.6 / best class)")
    results = {}
    for name, prompt_set in sets.items():
        names = [n for n, _ in prompt_set]
        assigned, confidence = classify(X, matrix(prompt_set, cache), names)
        right = np.array([a == l and c >= MINIMUM_CONFIDENCE for a, l, c in zip(assigned, labels, confidence)])
        top = np.array([a == l for a, l in zip(assigned, labels)])
        row = {}
        cells = []
        for k in kind_names + ["all"]:
            mask = np.array([k == "all" or kk == k for kk in kinds])
            row[k] = (float(right[mask].mean()), float(top[mask].mean()), int(mask.sum()))
            cells.append(f"{row[k][0]:.3f}/{row[k][1]:.3f}".rjust(16))
        results[name] = row
        print(name.ljust(24) + "".join(cells))
        if args.confusion == name:
            confusion = {}
            for a, l, k in zip(assigned, labels, kinds):
                confusion.setdefault((k, l), {}).setdefault(a, 0)
                confusion[(k, l)][a] += 1
            for (k, l), row_ in sorted(confusion.items()):
                print(f"   {k:9} {l:14} " + ", ".join(f"{a} {n}" for a, n in sorted(row_.items(), key=lambda x: -x[1])))
    json.dump(results, sys.stderr)


if __name__ == "__main__":
    main()
