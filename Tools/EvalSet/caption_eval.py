#!/usr/bin/env python3
"""Description search with and without the captions the language model
writes, on a labelled set and the queries of caption_queries.json.

Usage: caption_eval.py SET SPLIT VELKDEV MODELS LANGUAGE_CHECKPOINT WORK [--only RULE ...]
SET is a folder with labels.json (make_soundfont_set.py for "development",
make_mixed_sources_set.py for "heldout", make_fm_sonic_pi_set.py for "fresh");
WORK keeps the embeddings and the
model's answers between runs, so each is made once. The captions are read
and joined by velkdev itself (`velkdev captions`: what the window keeps);
this script only ranks. Rules:
  sentence     the sentence alone
  captions     the captions' mean in place of the sentence (the earlier road)
  blend:W      W x sentence + (1 - W) x the captions' mean, every caption
  agreeing:W   the same with the captions that name no other source
  max          the better of the sentence's and the captions' score per sound
  agreeing-max the same with the agreeing captions
Precision at 10 counts hits among the first min(10, relevant) results.
"""
import argparse
import json
import os
import subprocess
import sys

import numpy as np


def run_json_lines(command, env=None, stdin=None):
    out = subprocess.run(command, env=env, input=stdin, check=False, capture_output=True, text=True)
    rows = []
    for line in out.stdout.splitlines():
        line = line.strip()
        if line:
            rows.append(json.loads(line))
    if out.returncode != 0 and not rows:
        sys.exit("%s failed: %s" % (command[:2], out.stderr[-2000:]))
    return rows


def unit(m):
    m = np.asarray(m, dtype=np.float64)
    return m / np.maximum(np.linalg.norm(m, axis=-1, keepdims=True), 1e-12)


def precision(order, labels, wanted):
    relevant = sum(1 for l in labels if l in wanted)
    k = min(10, relevant)
    return sum(1 for j in order[:k] if labels[j] in wanted) / k if k else None


def sound_embeddings(args, entries, env):
    cache = os.path.join(args.work, "sounds-%s.jsonl" % args.split)
    if not os.path.exists(cache):
        paths = [os.path.join(args.set, e["path"]) for e in entries]
        rows = []
        for at in range(0, len(paths), 200):
            rows += run_json_lines([args.velkdev, "embed", *paths[at:at + 200]], env)
        with open(cache, "w") as f:
            for r in rows:
                if "embedding" in r:
                    f.write(json.dumps({"path": r["path"], "embedding": r["embedding"]}) + "\n")
    by_path = {}
    for line in open(cache):
        r = json.loads(line)
        by_path[r["path"]] = r["embedding"]
    keep = [e for e in entries if os.path.join(args.set, e["path"]) in by_path]
    return keep, unit([by_path[os.path.join(args.set, e["path"])] for e in keep])


def answers(args, sentences, env):
    cache = os.path.join(args.work, "answers-%s.jsonl" % args.split)
    if not os.path.exists(cache):
        spec = os.path.join(args.work, "sentences-%s.json" % args.split)
        json.dump({"sentences": sentences}, open(spec, "w"))
        rows = run_json_lines([args.velkdev, "language-set", args.checkpoint, spec, "--only", "sentences"], env)
        with open(cache, "w") as f:
            for r in rows:
                if "sentence" in r:
                    f.write(json.dumps({"sentence": r["sentence"], "answer": r["answer"]}) + "\n")
    return {r["sentence"]: r["answer"] for r in map(json.loads, open(cache))}


def measure(queries, X, labels, read, vectors, rules, per_query=False):
    """P@10 of each rule over the queries; `read` holds each sentence's
    captions and the agreeing ones, `vectors` every text's unit vector."""
    def scores(rule, sentence):
        s = X @ vectors[sentence]
        kind, _, weight = rule.partition(":")
        chosen = read[sentence]["agreeing" if kind.startswith("agreeing") else "captions"]
        if kind == "sentence" or not chosen:
            return s
        mean = np.mean([vectors[c] for c in chosen], axis=0)
        if kind == "captions":
            return X @ mean
        if kind.endswith("max"):
            return np.maximum(s, X @ unit(mean))
        w = float(weight)
        return X @ unit(w * vectors[sentence] + (1 - w) * mean)

    out = {}
    base = {}
    for rule in rules:
        per = {}
        for sentence, wanted in queries:
            order = np.argsort(-scores(rule, sentence), kind="stable")
            per[sentence] = precision(order, labels, set(wanted))
        values = [v for v in per.values() if v is not None]
        row = {"P@10": round(float(np.mean(values)), 4), "measured": len(values)}
        if rule == "sentence":
            base = per
        elif base:
            row["better"] = sum(1 for q in per if per[q] is not None and per[q] > base[q] + 1e-9)
            row["worse"] = sum(1 for q in per if per[q] is not None and per[q] < base[q] - 1e-9)
        if per_query:
            row["per_query"] = per
        out[rule] = row
    return out


DEFAULT_RULES = (["sentence", "captions", "max", "agreeing-max"] +
                 ["blend:%.1f" % w for w in np.arange(0.1, 1.0, 0.1)] +
                 ["agreeing:%.1f" % w for w in np.arange(0.1, 1.0, 0.1)])


def main():
    parser = argparse.ArgumentParser()
    for name in ("set", "split", "velkdev", "models", "checkpoint", "work"):
        parser.add_argument(name)
    parser.add_argument("--only", nargs="*")
    parser.add_argument("--per-query", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)
    env = dict(os.environ, TESSMERE_MODELS_DIR=os.path.abspath(args.models))
    queries = json.load(open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "caption_queries.json")))[args.split]
    entries = json.load(open(os.path.join(args.set, "labels.json")))
    entries, X = sound_embeddings(args, entries, env)
    labels = [e["label"] for e in entries]

    written = answers(args, [q for q, _ in queries], env)
    read = {}
    for sentence, _ in queries:
        r = run_json_lines([args.velkdev, "captions", "--sentence", sentence], env, written.get(sentence, ""))[0]
        read[sentence] = r
    texts = sorted({t for s, _ in queries for t in [s, *read[s]["captions"]]})
    vectors = {}
    for at in range(0, len(texts), 100):
        for t, r in zip(texts[at:at + 100], run_json_lines([args.velkdev, "embed-text", *texts[at:at + 100]], env)):
            vectors[t] = unit(r["embedding"])

    rules = args.only or DEFAULT_RULES
    result = {"split": args.split, "sounds": len(labels), "queries": len(queries),
              "rules": measure(queries, X, labels, read, vectors, rules, args.per_query)}
    result["captions"] = {s: read[s] for s, _ in queries}
    json.dump(result, sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()
