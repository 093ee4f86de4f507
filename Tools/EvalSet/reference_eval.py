#!/usr/bin/env python3
"""The same figures as run_eval.py, made by the checkpoint's reference
implementation (transformers' ClapModel, ClapFeatureExtractor and
RobertaTokenizer): the ceiling our own modules can reach on the set. The
queries and the judging are run_eval.py's; the category prompts are read
from CategoryPrompts.cpp, so both sides classify with the same texts.

Run it in a throwaway virtual environment (Tools/ClapReference/make_reference.sh
makes one the same way):
  reference_eval.py SET CHECKPOINT_DIR [--split heldout] [--embeddings OUT.npz]
      [--write-48k DIR]
--embeddings keeps the reference's audio embeddings, by path, to compare with
ours; --write-48k writes each recording as the reference resamples it (mono,
48 kHz, soxr HQ, float WAV), so our embedder can be fed the same samples.
--prepared gives the reference what our indexing gives our model: silence
trimmed in 5 ms windows at 60 dB below the peak, 5 ms of lead-in, one gain to
-18 dB RMS (at most -1 dBFS peak, +30 dB), as SamplePreprocessor does.
"""
import argparse
import json
import os
import re
import sys

import numpy as np
import soundfile
import soxr
import torch
from transformers import ClapFeatureExtractor, ClapModel, RobertaTokenizer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run_eval import QUERIES, normalised, precision  # noqa: E402

RATE = 48000
SECONDS = 10
PROMPTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Sources", "VelkCore", "Features",
                       "Audio", "ML", "Categories", "CategoryPrompts.cpp")
SCALE = 100.0
MINIMUM_CONFIDENCE = 0.6


def category_prompts():
    text = open(PROMPTS).read()
    out = []
    for name, body in re.findall(r'\{"([^"]+)",\s*\{([^}]*)\}\}', text):
        out.append((name, re.findall(r'"([^"]*)"', body)))
    return out


def mono_48k(path):
    samples, rate = soundfile.read(path, dtype="float32", always_2d=True)
    mono = samples.mean(axis=1).astype(np.float32)
    if rate != RATE:
        mono = soxr.resample(mono, rate, RATE, quality="HQ").astype(np.float32)
    # Our embedder is given the first 10 s; so is the reference.
    return mono[: SECONDS * RATE]


def prepared(clip):
    peak = float(np.max(np.abs(clip))) if len(clip) else 0.0
    if not np.isfinite(peak) or peak <= 1e-6:
        return clip
    window = max(1, int(0.005 * RATE))
    frames = len(clip) // window * window
    loud = np.flatnonzero(np.abs(clip[:frames]).reshape(-1, window).max(axis=1) >= peak * 0.001)
    start = int(loud[0]) * window if len(loud) else 0
    end = min((int(loud[-1]) + 1) * window, len(clip)) if len(loud) else 0
    if frames < len(clip) and np.max(np.abs(clip[frames:])) >= peak * 0.001:
        end = len(clip)
    kept = clip[start:end].astype(np.float32)
    pre = int(round(0.005 * RATE))
    power = float(np.sum(kept.astype(np.float64) ** 2)) / max(len(kept) + pre, 1)
    power_db = -200.0 if power <= 1e-20 else 10 * np.log10(power)
    gain_db = min(-1.0 - 20 * np.log10(max(peak, 1e-20)), -18.0 - power_db, 30.0)
    return np.concatenate([np.zeros(pre, np.float32), kept * np.float32(10 ** (gain_db / 20))])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("set")
    parser.add_argument("checkpoint")
    parser.add_argument("--split", default="heldout")
    parser.add_argument("--embeddings")
    parser.add_argument("--write-48k")
    parser.add_argument("--threads", type=int, default=4)
    parser.add_argument("--batch", type=int, default=32)
    parser.add_argument("--prepared", action="store_true")
    args = parser.parse_args()
    torch.set_num_threads(args.threads)
    entries = [e for e in json.load(open(os.path.join(args.set, "labels.json"))) if e["split"] == args.split]
    model = ClapModel.from_pretrained(args.checkpoint).eval()
    extractor = ClapFeatureExtractor.from_pretrained(args.checkpoint)
    tokenizer = RobertaTokenizer.from_pretrained(args.checkpoint)

    def text_embeddings(texts):
        tokens = tokenizer(texts, padding="max_length", truncation=True, max_length=48, return_tensors="pt")
        with torch.no_grad():
            return model.get_text_features(**tokens).numpy()

    paths, labels, clips = [], [], []
    for e in entries:
        try:
            clip = mono_48k(e["path"])
        except RuntimeError as error:
            print("skipped", e["path"], error, file=sys.stderr)
            continue
        if args.write_48k:
            out = os.path.join(args.write_48k, e["split"], e["label"], os.path.basename(e["path"]))
            os.makedirs(os.path.dirname(out), exist_ok=True)
            soundfile.write(os.path.splitext(out)[0] + ".wav", clip, RATE, subtype="FLOAT")
        clips.append(prepared(clip) if args.prepared else clip)
        paths.append(e["path"])
        labels.append(e["label"])
    # In batches: one clip a call costs this torch about as much as a batch.
    rows = []
    for start in range(0, len(clips), args.batch):
        features = extractor(clips[start:start + args.batch], sampling_rate=RATE, return_tensors="pt")
        # Alone, a clip of at most 10 s is always marked longer (the extractor
        # marks one clip of a batch with none longer, at random): so is each
        # clip of a batch, or the batch would not give what one clip gives.
        features["is_longer"][:] = True
        with torch.no_grad():
            rows.extend(model.get_audio_features(**features).numpy())
    X = normalised(rows)
    if args.embeddings:
        np.savez(args.embeddings, paths=np.array(paths), embeddings=X)

    result = {"implementation": "transformers ClapModel", "split": args.split, "sounds": len(paths)}
    sims = X @ X.T
    scores = []
    for i in range(len(paths)):
        order = [j for j in np.argsort(-sims[i]) if j != i]
        p = precision([labels[j] for j in order], {labels[i]}, labels.count(labels[i]) - 1)
        if p is not None:
            scores.append(p)
    result["similarP10"] = float(np.mean(scores))

    Q = normalised(text_embeddings([q for q, _ in QUERIES]))
    per_query = {}
    for (query, wanted), q in zip(QUERIES, Q):
        order = np.argsort(-(X @ q))
        per_query[query] = precision([labels[j] for j in order], wanted, sum(1 for l in labels if l in wanted))
    result["queries"] = per_query
    result["descriptionP10"] = float(np.mean([v for v in per_query.values() if v is not None]))

    # The prompt matrix as the application builds it: "the sound of " before
    # each prompt, the prompts of a category summed and normalised, scale 100.
    names, matrix = [], []
    for name, prompts in category_prompts():
        total = normalised(text_embeddings(["the sound of " + p for p in prompts])).sum(axis=0)
        length = np.linalg.norm(total)
        matrix.append(total / length if length > 1e-12 else total)
        names.append(name)
    logits = SCALE * X @ np.array(matrix).T
    p = np.exp(logits - logits.max(axis=1, keepdims=True))
    p /= p.sum(axis=1, keepdims=True)
    best = [names[i] for i in p.argmax(axis=1)]
    confident = p.max(axis=1) >= MINIMUM_CONFIDENCE
    result["categoryAccuracy"] = float(np.mean([c and b == l for c, b, l in zip(confident, best, labels)]))
    result["categoryTop1"] = float(np.mean([b == l for b, l in zip(best, labels)]))
    confusion = {}
    for b, l in zip(best, labels):
        confusion.setdefault(l, {}).setdefault(b, 0)
        confusion[l][b] += 1
    result["confusion"] = confusion
    json.dump(result, sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()
