"""The reference for a description's whole answer on one core: transformers'
RobertaTokenizer and ClapModel.get_text_features, then numpy scoring 100,000
stored embeddings and taking the best 100, for each description the search
benchmark types. Best of 24 each, as the benchmark reports its own.

Run with the virtual environment make_reference.sh makes (transformers over
Debian's python3-torch), pinned to the core the benchmark runs on:
  taskset -c CORE VENV/bin/python description_reference.py CHECKPOINT_DIR
Prints one JSON line: `padded_ms` runs the 48 tokens transformers is given by
the fixture's tokenizer call, `tokens_ms` only the real tokens (the app's
road), `scan_ms` numpy's scores and best 100, `answer_ms` tokens + scan.
"""

import ctypes
import json
import sys
import time

import numpy as np
import torch
from transformers import ClapModel, RobertaTokenizer

DESCRIPTIONS = ["low boomy thud", "deep punchy bass drum", "bright metallic shimmer", "dry hand clap",
                "rain on a window", "a crisp backbeat hit", "a hollow pitched drum", "jingling metal discs"]
ROWS, DIMENSION, ROUNDS = 100_000, 512, 24


def one_blas_thread():
    for name in ("libblas.so.3", "libopenblas.so.0"):
        try:
            ctypes.CDLL(name).openblas_set_num_threads(1)
            return
        except (OSError, AttributeError):
            continue


def best_of(run):
    best = 1e9
    for i in range(ROUNDS):
        start = time.perf_counter()
        run(DESCRIPTIONS[i % len(DESCRIPTIONS)])
        best = min(best, time.perf_counter() - start)
    return best * 1e3


def main():
    torch.set_num_threads(1)
    one_blas_thread()
    model = ClapModel.from_pretrained(sys.argv[1]).eval()
    tokenizer = RobertaTokenizer.from_pretrained(sys.argv[1])
    rows = np.random.default_rng(0).standard_normal((ROWS, DIMENSION)).astype(np.float32)
    rows /= np.linalg.norm(rows, axis=1, keepdims=True)

    def embed(text, padded):
        kwargs = dict(padding="max_length", truncation=True, max_length=48) if padded else {}
        tokens = tokenizer(text, return_tensors="pt", **kwargs)
        return model.get_text_features(**tokens)[0].numpy()

    def scan(query):
        scores = rows @ query
        best = np.argpartition(-scores, 100)[:100]
        return best[np.argsort(-scores[best])]

    query = rows[0]
    with torch.no_grad():
        embed("kick drum", False)
        figures = {
            "padded_ms": best_of(lambda text: embed(text, True)),
            "tokens_ms": best_of(lambda text: embed(text, False)),
            "scan_ms": best_of(lambda text: scan(query)),
            "answer_ms": best_of(lambda text: scan(embed(text, False))),
        }
    print(json.dumps({k: round(v, 2) for k, v in figures.items()}))


if __name__ == "__main__":
    main()
