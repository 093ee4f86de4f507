"""Stand-ins with the CLAP models' inputs and outputs, and broken variants of
the audio one. Imported by make_model_fixtures.py."""

import json
import os
from typing import Dict

import torch

FRAMES = 1001
BANDS = 64
DIMENSION = 512
TOKENS = 48

AUDIO_IO = {
    "inputs": [{"name": "mel", "type": "float32", "shape": [1, 1, FRAMES, BANDS]}],
    "outputs": [{"name": "embedding"}],
}

TEXT_IO = {
    "inputs": [
        {"name": "input_ids", "type": "int32", "shape": [1, TOKENS]},
        {"name": "attention_mask", "type": "int32", "shape": [1, TOKENS]},
    ],
    "outputs": [{"name": "embedding"}],
}


class AudioStandIn(torch.nn.Module):
    """Band means and spreads over the frames, projected to 512 values."""

    def __init__(self):
        super().__init__()
        self.proj = torch.nn.Linear(128, 512)

    def vector(self, mel: torch.Tensor) -> torch.Tensor:
        frames = mel.reshape(1001, 64) / 100.0
        stats = torch.cat([frames.mean(dim=0), frames.std(dim=0)])
        return self.proj(stats).reshape(1, 512)

    def forward(self, mel: torch.Tensor) -> Dict[str, torch.Tensor]:
        return {"embedding": self.vector(mel)}


class Renamed(AudioStandIn):
    def forward(self, mel: torch.Tensor) -> Dict[str, torch.Tensor]:
        return {"vector": self.vector(mel)}


class Short(AudioStandIn):
    def forward(self, mel: torch.Tensor) -> Dict[str, torch.Tensor]:
        return {"embedding": self.vector(mel)[:, : 511]}


class NotFinite(AudioStandIn):
    def forward(self, mel: torch.Tensor) -> Dict[str, torch.Tensor]:
        v = self.vector(mel)
        nan = torch.full([1, 1], float("nan"))
        return {"embedding": torch.cat([v[:, :100], nan, v[:, 101:]], dim=1)}


class Zeros(AudioStandIn):
    def forward(self, mel: torch.Tensor) -> Dict[str, torch.Tensor]:
        return {"embedding": self.vector(mel) * 0.0}


class Constant(AudioStandIn):
    def forward(self, mel: torch.Tensor) -> Dict[str, torch.Tensor]:
        return {"embedding": self.vector(mel) * 0.0 + 0.25}


class Strided(AudioStandIn):
    """The stand-in's values as every other element of a wider tensor."""

    def forward(self, mel: torch.Tensor) -> Dict[str, torch.Tensor]:
        v = self.vector(mel)
        return {"embedding": torch.stack([v, -v], dim=2)[:, :, 0]}


class FailsOnSecondCall(AudioStandIn):
    def __init__(self):
        super().__init__()
        self.calls = 0

    def forward(self, mel: torch.Tensor) -> Dict[str, torch.Tensor]:
        self.calls += 1
        if self.calls == 2:
            raise RuntimeError("second call refused")
        return {"embedding": self.vector(mel)}


class TextStandIn(torch.nn.Module):
    """Sines of every real token id, any id at all, summed over the masked
    positions: padding changes nothing."""

    def __init__(self):
        super().__init__()
        self.frequencies = torch.nn.Parameter(torch.rand(512) * 0.05 + 0.001)
        self.phases = torch.nn.Parameter(torch.rand(512) * 6.0)
        self.positions = torch.nn.Parameter(torch.rand(48, 1) * 0.5)

    def vector(self, input_ids: torch.Tensor, attention_mask: torch.Tensor) -> torch.Tensor:
        ids = input_ids.reshape(48, 1).to(torch.float32)
        mask = attention_mask.reshape(48, 1).to(torch.float32)
        waves = torch.sin(ids * self.frequencies + self.phases + self.positions)
        return (waves * mask).sum(dim=0).reshape(1, 512)

    def forward(self, input_ids: torch.Tensor, attention_mask: torch.Tensor) -> Dict[str, torch.Tensor]:
        return {"embedding": self.vector(input_ids, attention_mask)}


class TextRenamed(TextStandIn):
    def forward(self, input_ids: torch.Tensor, attention_mask: torch.Tensor) -> Dict[str, torch.Tensor]:
        return {"vector": attention_mask.to(torch.float32).sum().reshape(1).expand(512).reshape(1, 512)}


class TextZeros(TextStandIn):
    def forward(self, input_ids: torch.Tensor, attention_mask: torch.Tensor) -> Dict[str, torch.Tensor]:
        return {"embedding": self.vector(input_ids, attention_mask) * 0.0}


class TextNotFinite(TextStandIn):
    def forward(self, input_ids: torch.Tensor, attention_mask: torch.Tensor) -> Dict[str, torch.Tensor]:
        v = self.vector(input_ids, attention_mask)
        nan = torch.full([1, 1], float("nan"))
        return {"embedding": torch.cat([v[:, :100], nan, v[:, 101:]], dim=1)}


def write(root, package):
    """package(root, folder name, module, io) as make_model_fixtures.py defines it."""
    audio = AudioStandIn()
    package(root, "CLAPAudio.ptpackage", audio, io=AUDIO_IO)
    for name, cls in [("CLAPAudioShort", Short), ("CLAPAudioNotFinite", NotFinite), ("CLAPAudioZeros", Zeros),
                      ("CLAPAudioConstant", Constant),
                      ("CLAPAudioStrided", Strided), ("CLAPAudioFailsOnSecondCall", FailsOnSecondCall)]:
        broken = cls()
        broken.load_state_dict(audio.state_dict())
        package(root, name + ".ptpackage", broken, io=AUDIO_IO)
    renamed = Renamed()
    renamed.load_state_dict(audio.state_dict())
    package(root, "CLAPAudioRenamed.ptpackage", renamed,
            io=dict(AUDIO_IO, outputs=[{"name": "vector"}]))

    package(root, "CLAPText.ptpackage", TextStandIn(), io=TEXT_IO)
    package(root, "CLAPTextZeros.ptpackage", TextZeros(), io=TEXT_IO)
    package(root, "CLAPTextNotFinite.ptpackage", TextNotFinite(), io=TEXT_IO)
    package(root, "CLAPTextRenamed.ptpackage", TextRenamed(), io=dict(TEXT_IO, outputs=[{"name": "vector"}]))
