#!/usr/bin/env python3
"""Trains the category head on listening-model embeddings of labelled
recordings and writes it in the layout the program compiles in.

The head starts as the program's prompt classifier: its class matrix is the
prompt matrix times the prompt classifier's scale, its bias zero and its
residual layer silent (w2 zero), so untrained it classifies exactly as the
prompts do. Training moves only the rows of the categories the recordings
show (at least --min-examples of them), and a penalty pulls them back to the
prompts' rows; the other rows stay the prompts', so a category no recording
shows (rain, traffic, a drum loop) keeps what its prompts say. Each
recording's softmax still runs over every category, since a kick is no drum
loop either: with the softmax over the trained categories alone, the kicks'
row was free to fall below the drum loop's. The biases stay zero: a learned
bias lifts a category for every sound, of kinds never seen as well. Each
trained category's prompt embeddings join the recordings as examples of it.
By default only the matrix learns (a convex fit, the same file from the same
data on every run); with --residual the hidden layer learns too.

Usage (numpy needed; a throwaway virtual environment will do):
  velkdev embed FILE... > EMB.jsonl          (every path of SET/labels.json)
  train_head.py SET EMB.jsonl VELKDEV MODELS --train wide,sf --out HEAD.bin
  train_head.py SET EMB.jsonl VELKDEV MODELS --train sf --eval wide   (how it does on sources it never saw)
  train_head.py ... --check OTHER:OTHER.jsonl --confusion everyday    (another set, every split)
"""
import argparse
import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "EvalSet"))
from prompt_eval import (MINIMUM_CONFIDENCE, SCALE, matrix, program_prompts, read_json_stream, select,  # noqa: E402
                         text_embeddings, unit)

D, H = 512, 256
KINDS = ["pitched", "voices", "everyday", "drums"]


def erf(x):
    """Abramowitz and Stegun 7.1.26 (error below 1.5e-7): close enough to
    train with; the figures that count come from the program itself."""
    t = 1.0 / (1.0 + 0.3275911 * np.abs(x))
    y = 1 - t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429)))) \
        * np.exp(-x * x)
    return np.sign(x) * y


class Head:
    """Logits L = X A^T + gelu(layernorm(X W1^T + b1)) W2^T + bias, the
    classifier's own formula; A0 is where training starts and is pulled back to."""

    def __init__(self, A0, rng, residual):
        n = A0.shape[0]
        self.A0 = A0.copy()
        self.A = A0.copy()
        self.bias = np.zeros(n)
        self.residual = residual
        self.freeze_bias = False
        self.W1 = rng.standard_normal((H, D)) / np.sqrt(D)
        self.b1 = np.zeros(H)
        self.gamma = np.ones(H)
        self.beta = np.zeros(H)
        self.W2 = np.zeros((n, H))

    def params(self):
        names = ["A", "bias"] + (["W1", "b1", "gamma", "beta", "W2"] if self.residual else [])
        return names

    def hidden(self, X):
        Z = X @ self.W1.T + self.b1
        m = Z.mean(axis=1, keepdims=True)
        v = ((Z - m) ** 2).mean(axis=1, keepdims=True)
        s = np.sqrt(v + 1e-5)
        N = (Z - m) / s
        a = self.beta + self.gamma * N
        Phi = 0.5 * (1 + erf(a / np.sqrt(2.0)))
        G = a * Phi
        return G, (N, s, a, Phi)

    def logits(self, X):
        L = X @ self.A.T + self.bias
        if self.residual:
            G, cache = self.hidden(X)
            L = L + G @ self.W2.T
            return L, (G, cache)
        return L, None

    def grads(self, X, Y, w, lam_a, lam_r, trained, rivals=None, smoothing=0.0):
        """Weighted cross-entropy over the rival classes and its gradients;
        Y holds class indices, w the examples' weights (summing to 1). With
        smoothing, the target gives that share evenly to all the rivals."""
        L, cache = self.logits(X)
        open_ = trained if rivals is None else rivals
        L = np.where(open_, L, -np.inf)
        L = L - L.max(axis=1, keepdims=True)
        P = np.exp(L)
        P /= P.sum(axis=1, keepdims=True)
        target = np.zeros_like(P)
        if smoothing:
            target[:, open_] = smoothing / open_.sum()
        target[np.arange(len(Y)), Y] += 1 - smoothing
        loss = -np.sum(w[:, None] * target * np.log(P + 1e-30))
        dL = (P - target) * w[:, None]
        g = {"A": dL.T @ X + 2 * lam_a * (self.A - self.A0), "bias": dL.sum(axis=0)}
        # Only the trained rows move, whichever classes compete.
        g["A"][~trained] = 0
        g["bias"][~trained] = 0
        if self.freeze_bias:
            g["bias"][:] = 0
        loss += lam_a * np.sum((self.A - self.A0) ** 2)
        if self.residual:
            G, (N, s, a, Phi) = cache
            g["W2"] = dL.T @ G + 2 * lam_r * self.W2
            dG = dL @ self.W2
            da = dG * (Phi + a * np.exp(-0.5 * a * a) / np.sqrt(2 * np.pi))
            g["gamma"] = (da * N).sum(axis=0)
            g["beta"] = da.sum(axis=0)
            dN = da * self.gamma
            dZ = (dN - dN.mean(axis=1, keepdims=True) - N * (dN * N).mean(axis=1, keepdims=True)) / s
            g["W1"] = dZ.T @ X + 2 * lam_r * self.W1
            g["b1"] = dZ.sum(axis=0)
            loss += lam_r * (np.sum(self.W2 ** 2) + np.sum(self.W1 ** 2))
        return loss, g

    def train(self, X, Y, w, steps, lr, lam_a, lam_r, trained, rivals=None, smoothing=0.0):
        state = {k: (np.zeros_like(getattr(self, k)), np.zeros_like(getattr(self, k))) for k in self.params()}
        for t in range(1, steps + 1):
            _, g = self.grads(X, Y, w, lam_a, lam_r, trained, rivals, smoothing)
            for k in self.params():
                m, v = state[k]
                m[:] = 0.9 * m + 0.1 * g[k]
                v[:] = 0.999 * v + 0.001 * g[k] ** 2
                step = lr * (m / (1 - 0.9 ** t)) / (np.sqrt(v / (1 - 0.999 ** t)) + 1e-8)
                setattr(self, k, getattr(self, k) - step)

    def blob(self):
        """The head as the program reads it: halves for the three matrices,
        32-bit floats for the rest, little-endian, no header."""
        half = lambda a: np.asarray(a, dtype="<f2").tobytes()  # noqa: E731
        single = lambda a: np.asarray(a, dtype="<f4").tobytes()  # noqa: E731
        W1 = self.W1 if self.residual else np.zeros((H, D))
        b1 = self.b1 if self.residual else np.zeros(H)
        gamma = self.gamma if self.residual else np.ones(H)
        beta = self.beta if self.residual else np.zeros(H)
        return b"".join([half(self.A), single(self.bias), half(W1), single(b1), single(gamma), single(beta),
                         half(self.W2)])

    def quantised(self):
        """A copy holding the values the blob stores."""
        q = Head(self.A0, np.random.default_rng(0), self.residual)
        for k in ["A", "W1", "W2"]:
            setattr(q, k, getattr(self, k).astype(np.float16).astype(np.float64))
        for k in ["bias", "b1", "gamma", "beta"]:
            setattr(q, k, getattr(self, k).astype(np.float32).astype(np.float64))
        return q


def weights(labels, kinds, sources, how):
    """Each recording's share of the loss (summing to 1). "kind": each kind
    weighs the same, each recording the same within its kind. "source": each
    source weighs the same, so a bank of 434 notes counts as much as four
    explosions; "source-kind" and "source-label" share a source's weight
    evenly among its kinds or its categories."""
    if how == "kind":
        groups = [(k,) for k in kinds]
    elif how == "source":
        groups = [(s,) for s in sources]
    elif how == "source-kind":
        groups = list(zip(sources, kinds))
    elif how == "source-label":
        groups = list(zip(sources, labels))
    else:
        raise ValueError(how)
    top = [g[0] for g in groups]
    within = {t: len({g for g in groups if g[0] == t}) for t in set(top)}
    count = {g: groups.count(g) for g in set(groups)}
    return np.array([1.0 / (len(within) * within[g[0]] * count[g]) for g in groups])


def fit(X, labels, kinds, names, prompts, cache, A0, opts, sources=None):
    """The head trained on the recordings X (unit rows) with their labels and
    kinds, and which rows it trained; opts carries the choices (min_examples,
    prompt_weight, seed, residual, train_bias, rivals, steps, lr, lam_a,
    lam_r, and optionally weighting and smoothing). The weightings by source
    need each recording's source."""
    trained = np.array([labels.count(n) >= opts.min_examples for n in names])
    keep = [trained[names.index(l)] for l in labels]
    X = X[keep]
    labels = [l for l, k in zip(labels, keep) if k]
    kinds = [k for k, kk in zip(kinds, keep) if kk]
    sources = [s for s, k in zip(sources, keep) if k] if sources is not None else None
    w = weights(labels, kinds, sources, getattr(opts, "weighting", "kind")) * (1 - opts.prompt_weight)
    Xp = unit([cache["the sound of " + p] for n, ps in prompts for p in ps if trained[names.index(n)]])
    Yp = [names.index(n) for n, ps in prompts for _ in ps if trained[names.index(n)]]
    wp = np.full(len(Yp), opts.prompt_weight / len(Yp))
    Xall = np.vstack([X, Xp])
    Yall = np.array([names.index(l) for l in labels] + Yp)
    wall = np.concatenate([w, wp])

    head = Head(A0, np.random.default_rng(opts.seed), opts.residual)
    head.freeze_bias = not opts.train_bias
    if getattr(opts, "single", False):
        # Single precision for quick measurements; the shipped head is trained in double.
        Xall, wall = Xall.astype(np.float32), wall.astype(np.float32)
        for k in ["A0", "A", "bias", "W1", "b1", "gamma", "beta", "W2"]:
            setattr(head, k, getattr(head, k).astype(np.float32))
    rivals = trained if opts.rivals == "trained" else np.ones_like(trained)
    head.train(Xall, Yall, wall, opts.steps, opts.lr, opts.lam_a, opts.lam_r, trained, rivals,
               getattr(opts, "smoothing", 0.0))
    return head, trained


def confusion(head, X, labels, kinds, names, kind):
    L, _ = head.logits(X)
    L = L - L.max(axis=1, keepdims=True)
    P = np.exp(L)
    P /= P.sum(axis=1, keepdims=True)
    table = {}
    for p, l, k in zip(P, labels, kinds):
        if k != kind:
            continue
        said = names[p.argmax()] if p.max() >= MINIMUM_CONFIDENCE else "none"
        table.setdefault(l, {}).setdefault(said, 0)
        table[l][said] += 1
    for l, row in sorted(table.items()):
        print(f"   {kind:9} {l:14} " + ", ".join(f"{a} {n}" for a, n in sorted(row.items(), key=lambda x: -x[1])))


def accuracy(head, X, labels, kinds, names):
    L, _ = head.logits(X)
    L = L - L.max(axis=1, keepdims=True)
    P = np.exp(L)
    P /= P.sum(axis=1, keepdims=True)
    best = P.argmax(axis=1)
    conf = P.max(axis=1)
    out = {}
    for k in KINDS + ["all"]:
        mask = np.array([k == "all" or kk == k for kk in kinds])
        if not mask.any():
            continue
        right = [names[b] == l and c >= MINIMUM_CONFIDENCE for b, l, c, mm in zip(best, labels, conf, mask) if mm]
        out[k] = (float(np.mean(right)), int(mask.sum()))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("set")
    parser.add_argument("embeddings")
    parser.add_argument("velkdev")
    parser.add_argument("models")
    parser.add_argument("--train", required=True, help="splits to train on, comma-separated")
    parser.add_argument("--eval", help="splits to measure on, comma-separated")
    parser.add_argument("--texts", help="cache of prompt embeddings")
    parser.add_argument("--residual", action="store_true", help="train the residual layer too")
    parser.add_argument("--steps", type=int, default=1000)
    parser.add_argument("--lr", type=float, default=0.05)
    parser.add_argument("--lam-a", type=float, default=1e-6, help="pull of the matrix back to the prompts'")
    parser.add_argument("--lam-r", type=float, default=1e-3, help="weight decay of the residual layer")
    parser.add_argument("--prompt-weight", type=float, default=0.2, help="share of the loss on prompt embeddings")
    parser.add_argument("--min-examples", type=int, default=3,
                        help="recordings a category needs to be trained; the others keep their prompts")
    parser.add_argument("--rivals", choices=["trained", "all"], default="all",
                        help="the classes a training recording's softmax runs over")
    parser.add_argument("--train-bias", action="store_true", help="let the trained classes' biases move too")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--check", action="append", default=[], metavar="SET:EMB.jsonl",
                        help="another set (every split) to measure on")
    parser.add_argument("--confusion", help="a kind whose confusions on the measured set are printed")
    parser.add_argument("--out")
    args = parser.parse_args()

    prompts = program_prompts()
    names = [n for n, _ in prompts]
    texts = ["the sound of " + p for _, ps in prompts for p in ps]
    cache = text_embeddings(texts, args.velkdev, args.models, args.texts)
    A0 = SCALE * matrix(prompts, cache)

    entries = json.load(open(os.path.join(args.set, "labels.json")))
    by_path = {d["path"]: d["embedding"] for d in read_json_stream(args.embeddings) if "embedding" in d}

    def rows(splits, entries=entries, by_path=by_path):
        chosen = [e for e in (select(entries, splits) if splits else entries)
                  if e["path"] in by_path and e["label"] in names]
        return unit([by_path[e["path"]] for e in chosen]), [e["label"] for e in chosen], [e["kind"] for e in chosen]

    X, labels, kinds = rows(args.train)
    head, trained = fit(X, labels, kinds, names, prompts, cache, A0, args)
    start = Head(A0, np.random.default_rng(args.seed), args.residual).quantised()
    learned = head.quantised()

    report = {"train": args.train, "recordings": sum(1 for l in labels if trained[names.index(l)]), "trained": [n for n, t in zip(names, trained) if t]}
    print("trained classes:", ", ".join(report["trained"]))
    measured = [("train", args.train, rows(args.train))] + ([("eval", args.eval, rows(args.eval))] if args.eval else [])
    for check in args.check:
        folder, emb = check.split(":")
        other = {d["path"]: d["embedding"] for d in read_json_stream(emb) if "embedding" in d}
        measured.append(("eval", os.path.basename(folder.rstrip("/")),
                         rows(None, json.load(open(os.path.join(folder, "labels.json"))), other)))
    for title, splits, (Xe, le, ke) in measured:
        report[title + " " + splits] = {"prompts": accuracy(start, Xe, le, ke, names), "head": accuracy(learned, Xe, le, ke, names)}
        for which in ["prompts", "head"]:
            cells = "  ".join(f"{k} {a:.3f} ({n})" for k, (a, n) in report[title + " " + splits][which].items())
            print(f"{title:5} {splits:12} {which:8} {cells}")
            if args.confusion and title == "eval":
                confusion(start if which == "prompts" else learned, Xe, le, ke, names, args.confusion)
    if args.out:
        data = learned.blob()
        assert len(data) == 332976, len(data)
        open(args.out, "wb").write(data)
    json.dump(report, sys.stderr)


if __name__ == "__main__":
    main()
