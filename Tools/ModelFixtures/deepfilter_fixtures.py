"""Stand-ins for the noise-reduction network: the real model's six inputs and
five outputs with made-up arithmetic, and faulty variants. Called by
make_model_fixtures.py with its staging folder."""

import json
import os
from typing import Dict

import torch

FRAMES = 520  # 8 context frames and 512 new ones
NEW = 512

INPUTS = [
    {"name": "feat_erb", "type": "float32", "shape": [1, 1, FRAMES, 32]},
    {"name": "feat_spec", "type": "float32", "shape": [1, 2, FRAMES, 96]},
    {"name": "context_mask", "type": "float32", "shape": [1, 1, FRAMES, 1]},
    {"name": "h_enc", "type": "float32", "shape": [1, 1, 256]},
    {"name": "h_erb", "type": "float32", "shape": [2, 1, 256]},
    {"name": "h_df", "type": "float32", "shape": [2, 1, 256]},
]
OUTPUTS = ["mask", "coefs", "h_enc_out", "h_erb_out", "h_df_out"]


def pass_coefficients(value: float) -> torch.Tensor:
    """(value, 0) at the frame's own tap, zero elsewhere: bin, tap, real/imaginary."""
    coefs = torch.zeros(1, NEW, 96, 5, 2)
    coefs[:, :, :, 2, 0] = value
    return coefs


class Gru(torch.nn.Module):
    """Gains from a GRU over the ERB features, so they depend on the encoder
    state it is given; the frame's own spectrum passes the deep filter; the
    decoder states come back with 1 added."""

    def __init__(self):
        super().__init__()
        self.gru = torch.nn.GRU(32, 256, batch_first=True)
        self.gains = torch.nn.Linear(256, 32)
        self.from_state = torch.nn.Linear(256, 32)
        self.register_buffer("coefs", pass_coefficients(1.0))

    def forward(self, feat_erb: torch.Tensor, feat_spec: torch.Tensor, context_mask: torch.Tensor,
                h_enc: torch.Tensor, h_erb: torch.Tensor, h_df: torch.Tensor) -> Dict[str, torch.Tensor]:
        x = feat_erb.reshape(1, 520, 32) * context_mask.reshape(1, 520, 1)
        y, h = self.gru(x, h_enc)
        mask = torch.sigmoid(self.gains(y[:, 8:, :]) + 4.0 * self.from_state(h_enc.reshape(1, 1, 256)))
        return {"mask": mask, "coefs": self.coefs, "h_enc_out": h, "h_erb_out": h_erb + 1.0,
                "h_df_out": h_df + 1.0}


class HalfAndDouble(torch.nn.Module):
    """Halving answers, the gains in 16-bit and the coefficients in 64-bit floats."""

    def __init__(self):
        super().__init__()
        self.register_buffer("mask", torch.full((1, NEW, 32), 0.5, dtype=torch.float16))
        self.register_buffer("coefs", pass_coefficients(0.5).to(torch.float64))

    def forward(self, feat_erb: torch.Tensor, feat_spec: torch.Tensor, context_mask: torch.Tensor,
                h_enc: torch.Tensor, h_erb: torch.Tensor, h_df: torch.Tensor) -> Dict[str, torch.Tensor]:
        return {"mask": self.mask + 0.0 * feat_erb.sum().to(torch.float16), "coefs": self.coefs,
                "h_enc_out": h_enc, "h_erb_out": h_erb, "h_df_out": h_df}


class Transposed(torch.nn.Module):
    """Coefficients whose value is their index within the frame x 0.001, given
    as a transposed view, so they only come out right when strides are honoured."""

    def __init__(self):
        super().__init__()
        frame = (torch.arange(960, dtype=torch.float32) * 0.001).reshape(1, 1, 96, 5, 2)
        self.register_buffer("stored", frame.expand(1, NEW, 96, 5, 2).permute(4, 3, 2, 1, 0).contiguous())
        self.register_buffer("mask", torch.ones(1, NEW, 32))

    def forward(self, feat_erb: torch.Tensor, feat_spec: torch.Tensor, context_mask: torch.Tensor,
                h_enc: torch.Tensor, h_erb: torch.Tensor, h_df: torch.Tensor) -> Dict[str, torch.Tensor]:
        coefs = (self.stored + 0.0 * feat_erb.sum()).permute(4, 3, 2, 1, 0)
        return {"mask": self.mask, "coefs": coefs, "h_enc_out": h_enc, "h_erb_out": h_erb, "h_df_out": h_df}


class Fixed(torch.nn.Module):
    """Unit gains and the frame's own spectrum passed through: a base whose
    subclasses each break one rule of the answer."""

    def __init__(self, mask_shape=(1, NEW, 32)):
        super().__init__()
        self.register_buffer("mask", torch.ones(mask_shape))
        self.register_buffer("coefs", pass_coefficients(1.0))


class ShortMask(Fixed):
    """One gain short of a full batch."""

    def __init__(self):
        super().__init__((NEW * 32 - 1,))

    def forward(self, feat_erb: torch.Tensor, feat_spec: torch.Tensor, context_mask: torch.Tensor,
                h_enc: torch.Tensor, h_erb: torch.Tensor, h_df: torch.Tensor) -> Dict[str, torch.Tensor]:
        return {"mask": self.mask, "coefs": self.coefs, "h_enc_out": h_enc, "h_erb_out": h_erb, "h_df_out": h_df}


class NoFilterState(Fixed):
    """Answers everything but the deep-filter decoder's state."""

    def forward(self, feat_erb: torch.Tensor, feat_spec: torch.Tensor, context_mask: torch.Tensor,
                h_enc: torch.Tensor, h_erb: torch.Tensor, h_df: torch.Tensor) -> Dict[str, torch.Tensor]:
        return {"mask": self.mask, "coefs": self.coefs, "h_enc_out": h_enc, "h_erb_out": h_erb}


class FailsSecond(Fixed):
    """Answers a fresh stream, with an encoder state of ones, and fails when
    given a state that is not all zeros: so a stream's second call fails."""

    def forward(self, feat_erb: torch.Tensor, feat_spec: torch.Tensor, context_mask: torch.Tensor,
                h_enc: torch.Tensor, h_erb: torch.Tensor, h_df: torch.Tensor) -> Dict[str, torch.Tensor]:
        if bool(h_enc.abs().sum() > 0.0):
            raise RuntimeError("the second call fails")
        return {"mask": self.mask, "coefs": self.coefs, "h_enc_out": h_enc + 1.0, "h_erb_out": h_erb,
                "h_df_out": h_df}


def write(root, name, module, outputs=OUTPUTS):
    folder = os.path.join(root, name)
    os.makedirs(folder)
    torch.jit.script(module.eval()).save(os.path.join(folder, "model.pt"))
    with open(os.path.join(folder, "io.json"), "w") as out:
        json.dump({"inputs": INPUTS, "outputs": [{"name": n} for n in outputs]}, out)


def make(root):
    write(root, "DeepFilterGru.ptpackage", Gru())
    write(root, "DeepFilterHalfDouble.ptpackage", HalfAndDouble())
    write(root, "DeepFilterTransposed.ptpackage", Transposed())
    write(root, "DeepFilterShortMask.ptpackage", ShortMask())
    write(root, "DeepFilterNoFilterState.ptpackage", NoFilterState(), OUTPUTS[:4])
    write(root, "DeepFilterFailsSecond.ptpackage", FailsSecond())
