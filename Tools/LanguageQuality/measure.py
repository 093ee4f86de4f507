#!/usr/bin/env python3
"""A language checkpoint's captions and collection names on the fixed set
(set.json), and what its captions do to description search on the labelled
recordings of Tools/EvalSet, beside the sentence searched alone in the same
run. One model process at a time.

Usage: measure.py CHECKPOINT VELKDEV EVAL_SET CLAP_MODELS_DIR OUT.json
       [--cores 0-5] [--timing-cores 0 0-1 0-3] [--timing-limit 3]
CHECKPOINT is a folder of the hub checkpoint's files; CLAP_MODELS_DIR holds
the listening and text packs the recordings and captions are embedded with.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "EvalSet"))
from run_eval import QUERIES, normalised, precision, velkdev_json  # noqa: E402


def language_run(velkdev, checkpoint, set_file, cores, extra=()):
    out = subprocess.run(["taskset", "-c", cores, velkdev, "language-set", checkpoint, set_file, *extra],
                         check=True, capture_output=True, text=True)
    rows = [json.loads(line) for line in out.stdout.splitlines() if line.strip()]
    return rows[0], rows[1:]


def embedded_recordings(velkdev, models, entries, cache):
    if os.path.exists(cache):
        data = np.load(cache, allow_pickle=True)
        return data["X"], list(data["labels"])
    paths = [e["path"] for e in entries]
    docs = velkdev_json(velkdev, ["embed", *paths], models)
    by_path = {d.get("path"): d for d in docs if "embedding" in d}
    keep = [e for e in entries if e["path"] in by_path]
    X = normalised([by_path[e["path"]]["embedding"] for e in keep])
    labels = [e["label"] for e in keep]
    np.savez(cache, X=X, labels=np.array(labels, dtype=object))
    return X, labels


def text_vectors(velkdev, models, texts):
    docs = velkdev_json(velkdev, ["embed-text", *texts], models)
    return {t: np.array(d["embedding"], dtype=np.float32) for t, d in zip(texts, docs)}


def ranked_precision(X, labels, query, wanted):
    order = np.argsort(-(X @ query))
    relevant = sum(1 for l in labels if l in wanted)
    return precision([labels[j] for j in order], wanted, relevant)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("checkpoint")
    parser.add_argument("velkdev")
    parser.add_argument("eval_set")
    parser.add_argument("models")
    parser.add_argument("out")
    parser.add_argument("--cores", default="0-5")
    parser.add_argument("--timing-cores", nargs="*", default=["0", "0-1", "0-3"])
    parser.add_argument("--timing-limit", type=int, default=3)
    args = parser.parse_args()
    result = {"checkpoint": args.checkpoint, "loadBefore": os.getloadavg()[0]}

    load, rows = language_run(args.velkdev, args.checkpoint, os.path.join(HERE, "set.json"), args.cores)
    result["load"] = load
    sentences = [r for r in rows if "sentence" in r]
    sets = [r for r in rows if "set" in r]
    result["sentences"] = sentences
    result["sets"] = sets
    result["captionedShare"] = sum(1 for r in sentences if r["captions"]) / len(sentences)
    result["namedShare"] = sum(1 for r in sets if r.get("name")) / len(sets)
    result["residentKiB"] = max(r["resident_kib"] for r in sentences)
    json.dump(result, open(args.out, "w"), indent=1)

    # The evaluation queries, asked as the search field asks them.
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump({"sentences": [q for q, _ in QUERIES]}, f)
        queries_file = f.name
    _, query_rows = language_run(args.velkdev, args.checkpoint, queries_file, args.cores, ["--only", "sentences"])
    entries = [e for e in json.load(open(os.path.join(args.eval_set, "labels.json"))) if e["split"] == "heldout"]
    X, labels = embedded_recordings(args.velkdev, args.models, entries,
                                    os.path.join(args.eval_set, "heldout-embeddings.npz"))
    texts = sorted({q for q, _ in QUERIES} | {c for r in query_rows for c in r["captions"]})
    vectors = text_vectors(args.velkdev, args.models, texts)
    per_query = []
    for (query, wanted), row in zip(QUERIES, query_rows):
        alone = ranked_precision(X, labels, vectors[query], wanted)
        captions = row["captions"]
        # The window searches the captions' mean vector when there are any, else the sentence.
        searched = np.mean([vectors[c] for c in captions], axis=0) if captions else vectors[query]
        per_query.append({"query": query, "captions": captions, "alone": alone,
                          "withCaptions": ranked_precision(X, labels, searched, wanted)})
    result["queries"] = per_query
    # As run_eval does: a query with nothing of its kind in the set has no precision and stays out of the mean.
    judged = [q for q in per_query if q["alone"] is not None]
    result["queriesJudged"] = len(judged)
    result["p10Alone"] = float(np.mean([q["alone"] for q in judged]))
    result["p10WithCaptions"] = float(np.mean([q["withCaptions"] for q in judged]))
    result["queriesCaptioned"] = sum(1 for q in judged if q["captions"]) / len(judged)
    json.dump(result, open(args.out, "w"), indent=1)

    timing = {}
    for cores in args.timing_cores:
        _, timed = language_run(args.velkdev, args.checkpoint, os.path.join(HERE, "set.json"), cores,
                                ["--only", "sentences", "--limit", str(args.timing_limit)])
        firsts = [r["first_caption_s"] for r in timed if r["first_caption_s"] is not None]
        rates = [(r["tokens"] - 1) / (r["total_s"] - r["first_token_s"]) for r in timed if r["tokens"] > 1]
        timing[cores] = {"firstCaptionMedian": statistics.median(firsts) if firsts else None,
                         "firstTokenMedian": statistics.median(r["first_token_s"] for r in timed),
                         "answerMedian": statistics.median(r["total_s"] for r in timed),
                         "tokensPerSecond": statistics.median(rates) if rates else None,
                         "rows": timed}
    result["timing"] = timing
    result["loadAfter"] = os.getloadavg()[0]
    json.dump(result, open(args.out, "w"), indent=1)
    summary = {k: result[k] for k in ("captionedShare", "namedShare", "residentKiB", "p10Alone", "p10WithCaptions",
                                      "queriesCaptioned", "queriesJudged", "loadBefore", "loadAfter")}
    summary["timing"] = {c: {k: v for k, v in t.items() if k != "rows"} for c, t in timing.items()}
    summary["load"] = load
    print(json.dumps(summary, indent=1))


if __name__ == "__main__":
    main()
