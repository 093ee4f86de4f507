"""Reference embeddings of the CLAP checkpoint, made by transformers' own
ClapModel, ClapFeatureExtractor and RobertaTokenizer, for the tests of our
libtorch modules to compare against.

Run through make_reference.sh, which makes a throwaway virtual environment.
Usage: clap_reference.py CHECKPOINT_FOLDER OUTPUT.json [--bench CORES]
"""

import base64
import ctypes
import json
import math
import sys
import time

import numpy as np
import soxr
import torch
from transformers import ClapFeatureExtractor, ClapModel, RobertaTokenizer

SECONDS = 10
RATE = 48000


def xorshift_noise(seed, count):
    # The same generator the C++ tests use: xorshift32, uniform in [-1, 1).
    state = seed & 0xFFFFFFFF or 1
    out = np.empty(count, dtype=np.float64)
    for i in range(count):
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        out[i] = state / 2147483648.0 - 1.0
    return out


def render(sound):
    """The int16 samples of a recipe, frame-interleaved, as the C++ side renders them."""
    rate, frames = sound["rate"], int(round(sound["seconds"] * sound["rate"]))
    t = np.arange(frames, dtype=np.float64) / rate
    channels = []
    for c in range(sound["channels"]):
        x = np.zeros(frames)
        for part in sound["parts"]:
            if part.get("channel", c) != c:
                continue
            if part["kind"] == "sine":
                x += part["amp"] * np.sin(2 * math.pi * part["freq"] * t)
            elif part["kind"] == "chirp":
                f0, f1, dur = part["from"], part["to"], sound["seconds"]
                x += part["amp"] * np.sin(2 * math.pi * (f0 * t + (f1 - f0) * t * t / (2 * dur)))
            elif part["kind"] == "noise":
                x += part["amp"] * xorshift_noise(part["seed"], frames)
        env = np.ones(frames)
        if sound.get("decay", 0) > 0:
            env = np.exp(-t / sound["decay"])
        x *= env
        channels.append(np.clip(np.round(x * 32767.0), -32768, 32767).astype(np.int16))
    return np.stack(channels, axis=1)


def sounds():
    list_ = []
    lengths = [0.05, 0.1, 0.3, 0.5, 1.0, 2.0, 3.5, 5.0, 7.5, 9.99, 10.0, 12.0, 15.0, 20.0, 30.0]
    kinds = [
        [{"kind": "sine", "freq": 440.0, "amp": 0.3}],
        [{"kind": "noise", "amp": 0.2, "seed": 7}],
        [{"kind": "chirp", "from": 100.0, "to": 8000.0, "amp": 0.25}],
        [{"kind": "sine", "freq": 60.0, "amp": 0.6}, {"kind": "noise", "amp": 0.05, "seed": 11}],
        [{"kind": "sine", "freq": 1000.0, "amp": 0.2}, {"kind": "sine", "freq": 1500.0, "amp": 0.1}],
    ]
    n = 0
    for i, seconds in enumerate(lengths):
        for rate, channels in ((48000, 1), (44100, 2)) if i % 3 != 2 else ((44100, 1),):
            parts = [dict(p) for p in kinds[n % len(kinds)]]
            if channels == 2:
                parts.append({"kind": "sine", "freq": 220.0 * (1 + n % 3), "amp": 0.2, "channel": 1})
            list_.append({"name": f"s{n:02d}", "rate": rate, "channels": channels, "seconds": seconds,
                          "decay": 0.25 if n % 4 == 1 else 0.0, "parts": parts})
            n += 1
    return list_


TEXTS = ["kick drum", "snare", "deep punchy bass drum", "", "a dog barking in the distance",
         "Rain on a tin roof.", "bright plucked synth arpeggio", "piano", "glass breaking",
         "vinyl crackle and hiss", "a crowd cheering at a football match", "808", "hi-hat", "ambient pad with slow attack",
         "Ünïcödé wörds — and “quotes”", "THE SOUND OF A CAT", "  spaces   around  ", "can't won't it's",
         "orchestral strings swelling into a loud crescendo", "whoosh",
         " ".join(["the quick brown fox jumps over the lazy dog"] * 7)]


def mel_identical(index):
    # A mel both sides compute the same way, in float32.
    t = np.arange(1001, dtype=np.float32)[:, None]
    b = np.arange(64, dtype=np.float32)[None, :]
    k = np.float32(index + 1)
    return (np.float32(-60) + np.float32(25) * np.sin(np.float32(0.013) * k * t + np.float32(0.21) * b)
            + np.float32(0.2) * k * np.cos(np.float32(0.05) * b * k)).astype(np.float32)


def b64(array):
    return base64.b64encode(np.ascontiguousarray(array, dtype="<f4").tobytes()).decode()


def blas_threads(count):
    """Debian's torch multiplies with OpenBLAS, whose own thread pool
    torch.set_num_threads leaves alone: set it too, or the one-core figure
    runs on every core and the all-core one oversubscribes them."""
    for name in ("libblas.so.3", "libopenblas.so.0"):
        try:
            ctypes.CDLL(name).openblas_set_num_threads(count)
            return name
        except (OSError, AttributeError):
            continue
    return None


def bench(folder, output, cores):
    """Embeddings per second of transformers' ClapModel on one core and on
    `cores` cores, one clip or text at a time, as the app embeds them."""
    model = ClapModel.from_pretrained(folder).eval()
    extractor = ClapFeatureExtractor.from_pretrained(folder)
    tokenizer = RobertaTokenizer.from_pretrained(folder)
    clip = (0.1 * np.sin(2 * math.pi * 440 * np.arange(RATE) / RATE)).astype(np.float32)
    features = extractor(clip, sampling_rate=RATE, return_tensors="pt")
    tokens = tokenizer("deep punchy bass drum", padding="max_length", truncation=True, max_length=48,
                       return_tensors="pt")
    figures = {"cores": cores}
    with torch.no_grad():
        for threads, key in ((1, "1"), (cores, "all")):
            torch.set_num_threads(threads)
            figures["blas_" + key] = blas_threads(threads)
            # Best of three rounds: on a shared machine two rounds of four
            # clips spread the one-core figure from 3.5 to 4.8 a second.
            for kind, run, count in (
                ("audio", lambda: model.get_audio_features(**features), 6),
                ("text", lambda: model.get_text_features(**tokens), 20),
            ):
                run()
                best = 1e9
                for _ in range(3):
                    start = time.perf_counter()
                    for _ in range(count):
                        run()
                    best = min(best, time.perf_counter() - start)
                figures[f"{kind}_per_second_{key}"] = count / best
    with open(output, "w") as out:
        json.dump(figures, out, indent=1)
    print(json.dumps(figures))


def main():
    folder, output = sys.argv[1], sys.argv[2]
    if len(sys.argv) > 4 and sys.argv[3] == "--bench":
        bench(folder, output, int(sys.argv[4]))
        return
    torch.set_num_threads(4)
    torch.manual_seed(0)
    np.random.seed(0)
    model = ClapModel.from_pretrained(folder).eval()
    extractor = ClapFeatureExtractor.from_pretrained(folder)
    tokenizer = RobertaTokenizer.from_pretrained(folder)
    reference = {"checkpoint": "laion/clap-htsat-fused", "texts": [], "sounds": [], "mels": []}
    with torch.no_grad():
        for text in TEXTS:
            tokens = tokenizer(text, padding="max_length", truncation=True, max_length=48, return_tensors="pt")
            emb = model.get_text_features(input_ids=tokens["input_ids"], attention_mask=tokens["attention_mask"])
            reference["texts"].append({"text": text, "input_ids": tokens["input_ids"][0].tolist(),
                                       "attention_mask": tokens["attention_mask"][0].tolist(),
                                       "embedding": b64(emb[0].numpy())})
        for sound in sounds():
            pcm = render(sound).astype(np.float32) / np.float32(32768.0)
            mono = pcm[:, 0] if pcm.shape[1] == 1 else (pcm[:, 0] + pcm[:, 1]) * np.float32(0.5)
            if sound["rate"] != RATE:
                mono = soxr.resample(mono, sound["rate"], RATE, quality="HQ").astype(np.float32)
            # Our embedder gives the model the first 10 s; so is the reference fed.
            window = mono[: SECONDS * RATE]
            features = extractor(window, sampling_rate=RATE, return_tensors="pt")
            emb = model.get_audio_features(input_features=features["input_features"],
                                           is_longer=features["is_longer"])
            entry = dict(sound)
            entry["embedding"] = b64(emb[0].numpy())
            entry["is_longer"] = bool(features["is_longer"][0])
            if sound["name"] in ("s05", "s17"):
                # Every tenth frame keeps the file small and still spans the window.
                entry["mel_every_10th_frame"] = b64(features["input_features"][0, 0, ::10].numpy())
            reference["sounds"].append(entry)
        for index in range(20):
            mel = torch.from_numpy(mel_identical(index))
            features = mel[None, None].repeat(1, 4, 1, 1)
            emb = model.get_audio_features(input_features=features, is_longer=torch.tensor([[True]]))
            reference["mels"].append({"index": index, "embedding": b64(emb[0].numpy())})
    with open(output, "w") as out:
        json.dump(reference, out, indent=0, ensure_ascii=False)
    print("wrote", output)


if __name__ == "__main__":
    main()
