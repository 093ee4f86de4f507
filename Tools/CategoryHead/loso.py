#!/usr/bin/env python3
"""Leave one source out: every choice of the category head is measured by
training on all sources but one and classifying the one left out, for each
source in turn; figures are means over the sources left out, by kind.

A source is the package (or soundfont) a recording comes from (source_of).
For each choice of training (rows trained, penalty, rivals) the left-out
logits of every source are kept; the temperature is then fitted on the
left-out logits of the other sources (nested, so no source calibrates its own
figure), and a category is shown when its probability reaches 0.6.

The shipped rule: the temperature is the least one at which the shown
categories of the other sources are right at least 0.75 of the time
(nested_for_precision), with the rows of --prompt-rows kept to the prompts.

Usage (numpy):
  loso.py VELKDEV MODELS SET:EMB.jsonl [SET:EMB.jsonl ...] [--old-head BLOB] [--texts CACHE]
          [--report OUT.json] [--only N] [--logits L | --from-logits L] [--prompt-rows Speech]
"""
import argparse
import json
import os
import sys
from types import SimpleNamespace

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "EvalSet"))
from prompt_eval import MINIMUM_CONFIDENCE, SCALE, matrix, program_prompts, read_json_stream, text_embeddings, unit  # noqa: E402
from train_head import D, H, Head, fit  # noqa: E402

KINDS = ["pitched", "voices", "everyday", "drums", "loops"]
# The packages behind the first word of a recording's source.
PACKAGES = {"GM": "fluid-soundfont-gm", "hydrogen": "hydrogen-drumkits", "espeak-ng": "espeak-ng",
            "freedesktop": "sound-theme-freedesktop", "TimGM6mb": "timgm6mb-soundfont",
            "MuseScore_General_Lite": "musescore-general-soundfont-small", "sf_GMbank": "csound-soundfont",
            "freepats": "freepats", "Black_Pearl_4_LV2": "avldrums.lv2-soundfont",
            "Red_Zeppelin_4_LV2": "avldrums.lv2-soundfont", "lmms": "lmms-common", "OPL3": "opl3-soundfont",
            "sonic-pi": "sonic-pi-samples", "minetest": "minetest-data", "wesnoth": "wesnoth-1.16-data",
            "scratch": "scratch", "freeciv": "freeciv-data", "supertux": "supertux-data",
            "sound-icons": "sound-icons", "tuxpaint": "tuxpaint-data", "opensfx": "openttd-opensfx",
            "teeworlds": "teeworlds-data", "lincity-ng": "lincity-ng-data", "chromium-bsu": "chromium-bsu-data",
            "lmms-presets": "lmms"}


def source_of(entry):
    first = entry["source"].split(" ")[0].rstrip(":")
    if first not in PACKAGES:
        sys.exit(f"{entry['source']}: no package is known for it")
    return PACKAGES[first]


def load(pairs, names):
    X, labels, kinds, sources, paths = [], [], [], [], []
    for pair in pairs:
        folder, emb = pair.rsplit(":", 1)
        by_path = {d["path"]: d["embedding"] for d in read_json_stream(emb) if "embedding" in d}
        for e in json.load(open(os.path.join(folder, "labels.json"))):
            if e["path"] in by_path and e["label"] in names:
                X.append(by_path[e["path"]])
                labels.append(e["label"])
                kinds.append(e["kind"])
                sources.append(source_of(e))
                paths.append(e["path"])
    return unit(X), labels, kinds, sources, paths


def blob_head(path, A0):
    """The head a blob holds, as train_head's Head (for its logits)."""
    data = open(path, "rb").read()
    n = A0.shape[0]
    at = [0]

    def take(count, dtype):
        size = np.dtype(dtype).itemsize * count
        out = np.frombuffer(data[at[0]:at[0] + size], dtype=dtype).astype(np.float64)
        at[0] += size
        return out
    head = Head(A0, np.random.default_rng(0), True)
    head.A = take(n * D, "<f2").reshape(n, D)
    head.bias = take(n, "<f4")
    head.W1 = take(H * D, "<f2").reshape(H, D)
    head.b1 = take(H, "<f4")
    head.gamma = take(H, "<f4")
    head.beta = take(H, "<f4")
    head.W2 = take(n * H, "<f2").reshape(n, H)
    return head


def softmax(L):
    L = L - L.max(axis=1, keepdims=True)
    P = np.exp(L)
    return P / P.sum(axis=1, keepdims=True)


def fit_temperature(L, Y):
    """The temperature that minimises the cross-entropy of softmax(L / T)."""
    best = (np.inf, 1.0)
    for T in np.exp(np.linspace(np.log(0.2), np.log(20), 121)):
        P = softmax(L / T)
        nll = -np.mean(np.log(P[np.arange(len(Y)), Y] + 1e-30))
        best = min(best, (nll, T))
    return best[1]


def figures(P, labels, kinds, sources, names):
    """Right of all (mean over sources, by kind), and precision of what is
    shown with its coverage (pooled and mean over sources)."""
    best = P.argmax(axis=1)
    conf = P.max(axis=1)
    said = np.array([names[b] for b in best])
    lab = np.array(labels)
    shown = conf >= MINIMUM_CONFIDENCE
    right = shown & (said == lab)
    kinds = np.array(kinds)
    sources = np.array(sources)
    out = {"by_kind": {}, "sources": {}}
    for k in KINDS:
        per = []
        for s in sorted(set(sources[kinds == k])):
            m = (kinds == k) & (sources == s)
            per.append(float(right[m].mean()))
        if per:
            out["by_kind"][k] = {"mean_over_sources": float(np.mean(per)), "sources": len(per),
                                 "pooled": float(right[kinds == k].mean()), "n": int((kinds == k).sum())}
    for s in sorted(set(sources)):
        m = sources == s
        out["sources"][s] = {"right": float(right[m].mean()), "n": int(m.sum()),
                             "shown": int(shown[m].sum()), "right_of_shown": int(right[m].sum())}
    out["mean_of_kinds"] = float(np.mean([v["mean_over_sources"] for v in out["by_kind"].values()]))
    out["precision_shown"] = float(right.sum() / max(1, shown.sum()))
    out["coverage"] = float(shown.mean())
    out["accuracy"] = float(right.mean())
    prec = [right[sources == s].sum() / shown[sources == s].sum() for s in set(sources) if shown[sources == s].sum()]
    out["precision_shown_mean_over_sources"] = float(np.mean(prec))
    out["coverage_mean_over_sources"] = float(np.mean([shown[sources == s].mean() for s in set(sources)]))
    out["confident_wrong"] = int((shown & (said != lab) & (conf >= 0.9)).sum())
    return out


def nested_calibrated(L, Y, sources):
    """Probabilities of each source's left-out logits at the temperature the
    other sources' left-out logits choose."""
    P = np.zeros_like(L)
    temps = {}
    src = np.array(sources)
    for s in sorted(set(sources)):
        m = src == s
        T = fit_temperature(L[~m], Y[~m])
        temps[s] = float(T)
        P[m] = softmax(L[m] / T)
    return P, temps


def temperature_for_precision(L, Y, target):
    """The least temperature (from 1 up) at which the categories shown at 0.6
    are right at least `target` of the time."""
    for T in np.exp(np.linspace(0, np.log(10), 80)):
        P = softmax(L / T)
        shown = P.max(axis=1) >= MINIMUM_CONFIDENCE
        if (P.argmax(axis=1) == Y)[shown].mean() >= target:
            return T
    return 10.0


def nested_for_precision(L, Y, sources, target):
    """Each source's probabilities at the temperature the other sources'
    left-out logits need for `target` precision of what is shown."""
    P = np.zeros_like(L)
    temps = {}
    src = np.array(sources)
    for s in sorted(set(sources)):
        m = src == s
        temps[s] = float(temperature_for_precision(L[~m], Y[~m], target))
        P[m] = softmax(L[m] / temps[s])
    return P, temps


def choices():
    """The choices measured: the recipe of the head shipped before (0), a
    stronger pull back to the prompts (1, 2), rivals only among the trained
    rows (3), and rows trained only from ten recordings up (4)."""
    base = dict(min_examples=3, prompt_weight=0.2, seed=1, residual=False, train_bias=False, rivals="all",
                steps=1000, lr=0.05, lam_a=1e-6, lam_r=1e-3, single=True)
    return [base, dict(base, lam_a=1e-4), dict(base, lam_a=1e-3), dict(base, rivals="trained"),
            dict(base, min_examples=10)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("velkdev")
    parser.add_argument("models")
    parser.add_argument("sets", nargs="+", metavar="SET:EMB.jsonl")
    parser.add_argument("--old-head", help="a head blob measured as it is (trained on some of these sources)")
    parser.add_argument("--texts")
    parser.add_argument("--report")
    parser.add_argument("--only", type=int, help="measure only this choice of the grid")
    parser.add_argument("--logits", help="keep each choice's left-out logits in LOGITS-N.npy")
    parser.add_argument("--from-logits", metavar="LOGITS", help="measure the logits kept by --logits, not training")
    parser.add_argument("--prompt-rows", help="categories kept to their prompts' rows, comma-separated")
    parser.add_argument("--with", dest="overrides", action="append", default=[], metavar="KEY=VALUE",
                        help="measure only the earlier recipe (0) with this training setting changed, e.g. "
                             "weighting=source, smoothing=0.1, residual=true, lam_r=0.01")
    args = parser.parse_args()

    prompts = program_prompts()
    names = [n for n, _ in prompts]
    cache = text_embeddings(["the sound of " + p for _, ps in prompts for p in ps], args.velkdev, args.models, args.texts)
    A0 = SCALE * matrix(prompts, cache)
    X, labels, kinds, sources, _ = load(args.sets, names)
    Y = np.array([names.index(l) for l in labels])
    src = np.array(sources)
    print(f"{len(labels)} recordings, {len(set(sources))} sources: " +
          ", ".join(f"{s} {sources.count(s)}" for s in sorted(set(sources))))

    report = {"recordings": len(labels), "sources": sorted(set(sources))}
    prompt_L = X @ A0.T
    report["prompts"] = figures(softmax(prompt_L), labels, kinds, sources, names)
    Pc, temps = nested_calibrated(prompt_L, Y, sources)
    report["prompts calibrated"] = figures(Pc, labels, kinds, sources, names)
    if args.old_head:
        old = blob_head(args.old_head, A0)
        report["old head"] = figures(softmax(old.logits(X)[0]), labels, kinds, sources, names)
    grid = choices()
    if args.overrides:
        changed = dict(grid[0])
        for item in args.overrides:
            key, value = item.split("=", 1)
            if key not in changed and key not in ("weighting", "smoothing"):
                sys.exit(f"{key}: no such training setting")
            changed[key] = value == "true" if value in ("true", "false") else \
                value if key in ("weighting", "rivals") else float(value) if "." in value or "e" in value else int(value)
        grid, args.only = [changed], 0
    for i, choice in enumerate(grid):
        if args.only is not None and i != args.only:
            continue
        opts = SimpleNamespace(**choice)
        if args.from_logits:
            L = np.load(f"{args.from_logits}-{i}.npy")
        else:
            L = np.zeros((len(labels), len(names)))
            for s in sorted(set(sources)):
                m = src == s
                head, _ = fit(X[~m], [l for l, k in zip(labels, m) if not k],
                              [k for k, mm in zip(kinds, m) if not mm], names, prompts, cache, A0, opts,
                              [x for x, mm in zip(sources, m) if not mm])
                L[m] = head.quantised().logits(X[m])[0]
        # Rows kept to their prompts, as the rebuild keeps them (the logits are linear in the rows).
        for name in args.prompt_rows.split(",") if args.prompt_rows else []:
            L[:, names.index(name)] = prompt_L[:, names.index(name)]
        raw = figures(softmax(L), labels, kinds, sources, names)
        P, temps = nested_calibrated(L, Y, sources)
        cal = figures(P, labels, kinds, sources, names)
        report[f"head {i}"] = {"choice": choice, "raw": raw, "calibrated": cal, "temperatures": temps,
                               "temperature_all": float(fit_temperature(L, Y))}
        for target in [0.75, 0.8]:
            Pt, tt = nested_for_precision(L, Y, sources, target)
            f = figures(Pt, labels, kinds, sources, names)
            report[f"head {i}"][f"precision {target}"] = {"figures": f, "temperatures": tt, "temperature_all": float(
                temperature_for_precision(L, Y, target))}
            print(f"head {i} T for {target}: prec {f['precision_shown']:.3f} cov {f['coverage']:.3f} | " +
                  " ".join(f"{k} {v['mean_over_sources']:.3f}" for k, v in f["by_kind"].items()) +
                  f" | T over all {report[f'head {i}'][f'precision {target}']['temperature_all']:.2f}", flush=True)
        if args.logits:
            np.save(f"{args.logits}-{i}.npy", L)
        print(f"head {i} {choice['lam_a']:g} {choice['rivals']} {choice['min_examples']}: raw "
              f"{raw['mean_of_kinds']:.3f} prec {raw['precision_shown']:.3f} cov {raw['coverage']:.3f} | cal "
              f"{cal['mean_of_kinds']:.3f} prec {cal['precision_shown']:.3f} cov {cal['coverage']:.3f} T "
              f"{report[f'head {i}']['temperature_all']:.2f} | " +
              " ".join(f"{k} {v['mean_over_sources']:.3f}" for k, v in cal["by_kind"].items()), flush=True)
    for which in ["prompts", "prompts calibrated", "old head"]:
        if which in report:
            r = report[which]
            print(f"{which}: {r['mean_of_kinds']:.3f} prec {r['precision_shown']:.3f} cov {r['coverage']:.3f} | " +
                  " ".join(f"{k} {v['mean_over_sources']:.3f}" for k, v in r["by_kind"].items()))
    if args.report:
        json.dump(report, open(args.report, "w"), indent=1)


if __name__ == "__main__":
    main()
