"""A few short WAV files for driving velkdev: tones, noise, a copy of one of
them (a duplicate) and a recording with silent gaps (something to split)."""

import math
import random
import struct
import wave
from pathlib import Path

RATE = 44100


def _write(path: Path, samples):
    path.parent.mkdir(parents=True, exist_ok=True)
    with wave.open(str(path), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))


def _tone(freq, seconds, level=0.5, decay=0.0):
    n = int(RATE * seconds)
    return [level * math.exp(-decay * i / RATE) * math.sin(2 * math.pi * freq * i / RATE) for i in range(n)]


def _noise(seconds, level, seed):
    rng = random.Random(seed)
    return [level * (rng.random() * 2 - 1) for _ in range(int(RATE * seconds))]


def write_sounds(folder: Path):
    """Writes the sounds into `folder`; the same bytes every time."""
    _write(folder / "Kick Deep.wav", _tone(55, 0.8, 0.9, decay=6.0))
    _write(folder / "Pad Warm C.wav", _tone(261.6, 2.0, 0.4))
    _write(folder / "Pad Warm C copy.wav", _tone(261.6, 2.0, 0.4))
    _write(folder / "Hat Closed.wav", _noise(0.3, 0.6, seed=4))
    _write(folder / "Lead A.wav", _tone(440, 1.5, 0.5))
    gaps = []
    for freq in (330, 550, 770):
        gaps += _tone(freq, 1.0, 0.6) + [0.0] * RATE
    _write(folder / "Takes" / "Field Takes.wav", gaps)
