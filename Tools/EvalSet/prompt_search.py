#!/usr/bin/env python3
"""Greedy choice of category prompts on the development part of the set
make_wide_set.py builds, with the program's own encoders (see
prompt_eval.py): starting from the program's prompts, each category in turn
takes the candidate prompt (from POOL in the candidates file) whose addition
(or two of them in place of its prompts) raises the mean of the per-kind accuracies most, and drops a prompt whose
removal raises it (keeping two at least), while the drums' accuracy stays at or above its start;
two rounds; with --agree a change must also lower neither of two halves of the
recordings (cut between groups, or with --agree-by split between the two
splits chosen on, so that each source of recordings must hold). Categories with fewer than five development recordings keep
their prompts. Only the splits named (the development split unless told) are read.

Usage: prompt_search.py SET EMB.jsonl VELKDEV MODELS --pool pool.py [--texts cache.json]
                        [--split development[,heldout]] [--half a|b]
                        [--agree [--agree-by group|split]]
pool.py defines POOL = {category: [prompt, ...]}. Prints the chosen set as
Python and the figures of each step.
"""
import argparse
import json
import os
import zlib

import numpy as np

import prompt_eval as pe

KINDS = ["pitched", "voices", "everyday", "drums"]
MEASURED = 5


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("set")
    parser.add_argument("embeddings")
    parser.add_argument("velkdev")
    parser.add_argument("models")
    parser.add_argument("--pool", required=True)
    parser.add_argument("--texts")
    parser.add_argument("--split", default="development", help="splits to choose on, comma-separated")
    parser.add_argument("--half", choices=["a", "b"], help="choose on one half of the groups only")
    parser.add_argument("--agree", action="store_true",
                        help="take a change only when it lowers neither of two halves of the recordings chosen on")
    parser.add_argument("--agree-by", choices=["group", "split"], default="group",
                        help="cut the --agree halves between groups or between the two splits named")
    args = parser.parse_args()
    splits = args.split.split(",")
    if args.agree_by == "split" and len(splits) != 2:
        parser.error("--agree-by split needs two splits")
    entries = pe.select(json.load(open(os.path.join(args.set, "labels.json"))), args.split, args.half)
    by_path = {d["path"]: d["embedding"] for d in pe.read_json_stream(args.embeddings) if "embedding" in d}
    entries = [e for e in entries if e["path"] in by_path]
    X = pe.unit([by_path[e["path"]] for e in entries])
    labels = np.array([e["label"] for e in entries])
    kinds = np.array([e["kind"] for e in entries])
    scope = {}
    exec(open(args.pool).read(), scope)
    pool = scope["POOL"]
    current = [(n, list(ps)) for n, ps in pe.program_prompts()]
    names = [n for n, _ in current]
    texts = ["the sound of " + p for _, ps in current for p in ps] + \
            ["the sound of " + p for ps in pool.values() for p in ps]
    cache = pe.text_embeddings(texts, args.velkdev, args.models, args.texts)
    vec = {t[len("the sound of "):]: np.asarray(v, dtype=np.float64) for t, v in cache.items()}

    # Two halves of the groups chosen on, cut apart from the --half cut, or
    # the two splits.
    if args.agree_by == "split":
        side = np.array([splits.index(e["split"]) for e in entries])
    else:
        side = np.array([zlib.crc32(("agree " + pe.group_of(e)).encode()) % 2 for e in entries])

    def mean_of_kinds(right, mask):
        return float(np.mean([right[mask & (kinds == k)].mean() for k in KINDS if (mask & (kinds == k)).any()]))

    def score(prompt_set):
        M = np.array([pe.unit(np.sum([vec[p] for p in ps], axis=0)) for _, ps in prompt_set])
        assigned, confidence = pe.classify(X, M, names)
        right = (np.array(assigned) == labels) & (confidence >= pe.MINIMUM_CONFIDENCE)
        per = {k: float(right[kinds == k].mean()) for k in KINDS}
        per["halves"] = (mean_of_kinds(right, side == 0), mean_of_kinds(right, side == 1))
        return float(np.mean([per[k] for k in KINDS])), per

    def agrees(sp):
        return not args.agree or all(h >= b - 1e-9 for h, b in zip(sp["halves"], per["halves"]))

    best, per = score(current)
    floor = per["drums"]
    print("start", round(best, 4), {k: round(v, 3) for k, v in per.items() if k in KINDS})
    for round_ in range(2):
        for i, (name, prompts) in enumerate(current):
            # A category the development part hardly holds is not measured
            # there: its prompts stay as they are.
            if (labels == name).sum() < MEASURED:
                continue
            while True:
                trials = []
                for p in pool.get(name, []):
                    if p not in prompts:
                        trials.append(prompts + [p])
                # Two descriptions at least, so no category hangs on one phrase.
                if len(prompts) > 2:
                    trials += [[q for q in prompts if q != p] for p in prompts]
                # A new description may only win once it stands alone or in a pair.
                candidates = pool.get(name, [])
                trials += [[p, q] for a, p in enumerate(candidates) for q in candidates[a + 1:]]
                choice = None
                for t in trials:
                    trial = list(current)
                    trial[i] = (name, t)
                    s, sp = score(trial)
                    if s > best + 1e-9 and sp["drums"] >= floor - 1e-9 and agrees(sp):
                        best, per, choice = s, sp, t
                if choice is None:
                    break
                current[i] = (name, choice)
                prompts = choice
                print(f"round {round_ + 1} {name}: {choice}", round(best, 4), {k: round(v, 3) for k, v in per.items() if k in KINDS})
    print("SETS = {'chosen': [")
    for name, prompts in current:
        print(f"    ({name!r}, {prompts!r}),")
    print("]}")


if __name__ == "__main__":
    main()
