"""transformers' batch inference of the checkpoint over a folder of
one-shots, the reference of the indexing benchmark: the first 1,000 files by
name (as the benchmark takes them), mono at 48 kHz through soxr, their
features made first, then the model timed alone in batches, once per thread
count. Writes {"seconds_per_sound": {"THREADS": s}} for CLAP_TRANSFORMERS_INDEXING.

Run in a throwaway virtual environment with transformers 4.36.2, soxr and
soundfile (make_reference.sh makes one):
  index_reference.py CHECKPOINT_DIR FOLDER OUT.json --threads 2 15 [--batch 32]
"""
import argparse
import json
import os
import time

import numpy as np
import soundfile
import soxr
import torch
from transformers import ClapFeatureExtractor, ClapModel

RATE = 48000
SECONDS = 10


def clip(path):
    samples, rate = soundfile.read(path, dtype="float32", always_2d=True)
    mono = samples.mean(axis=1).astype(np.float32)
    if rate != RATE:
        mono = soxr.resample(mono, rate, RATE, quality="HQ").astype(np.float32)
    return mono[: SECONDS * RATE]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("checkpoint")
    parser.add_argument("folder")
    parser.add_argument("out")
    parser.add_argument("--threads", type=int, nargs="+", required=True)
    parser.add_argument("--batch", type=int, default=32)
    parser.add_argument("--count", type=int, default=1000)
    args = parser.parse_args()
    paths = sorted(os.path.join(args.folder, f) for f in os.listdir(args.folder))[: args.count]
    model = ClapModel.from_pretrained(args.checkpoint).eval()
    extractor = ClapFeatureExtractor.from_pretrained(args.checkpoint)
    start = time.perf_counter()
    clips = [clip(p) for p in paths]
    batches = [extractor(clips[i:i + args.batch], sampling_rate=RATE, return_tensors="pt")
               for i in range(0, len(clips), args.batch)]
    prepare = (time.perf_counter() - start) / len(paths)
    # What one clip alone gets (the extractor marks one clip of a batch with
    # none longer than 10 s, at random), so the batch does the same work.
    for features in batches:
        features["is_longer"][:] = True
    figures = {"sounds": len(paths), "batch": args.batch, "prepare_seconds_per_sound": prepare,
               "seconds_per_sound": {}}
    with torch.no_grad():
        for threads in args.threads:
            torch.set_num_threads(threads)
            model.get_audio_features(**batches[0])  # warm-up at this thread count
            start = time.perf_counter()
            for features in batches:
                model.get_audio_features(**features)
            figures["seconds_per_sound"][str(threads)] = (time.perf_counter() - start) / len(paths)
            print(threads, "threads:", figures["seconds_per_sound"][str(threads)], "s a sound", flush=True)
    with open(args.out, "w") as out:
        json.dump(figures, out, indent=1)


if __name__ == "__main__":
    main()
