"""Writes the small models the tests and benchmarks load: stand-ins with the
listening models' inputs and outputs, and broken ones. Run with Debian's
/usr/bin/python3 (python3-torch): make_model_fixtures.py OUTPUT_FOLDER"""

import json
import os
import shutil
import sys
from typing import Dict

import torch

import clap_fixtures
import deepfilter_fixtures
import species_fixtures

torch.manual_seed(7)


class Embedder(torch.nn.Module):
    """A log-mel spectrogram in, a 4-value embedding and the mel sum out."""

    def __init__(self):
        super().__init__()
        self.conv = torch.nn.Conv2d(1, 4, 3, padding=1)
        self.proj = torch.nn.Linear(4, 4)

    def forward(self, mel: torch.Tensor) -> Dict[str, torch.Tensor]:
        x = torch.relu(self.conv(mel)).mean(dim=(2, 3))
        return {"embedding": self.proj(x), "total": mel.sum().reshape(1)}


class Raises(torch.nn.Module):
    def forward(self, mel: torch.Tensor) -> Dict[str, torch.Tensor]:
        if mel.sum() > -1.0e30:
            raise RuntimeError("this model always fails")
        return {"embedding": mel}


MEL_IO = {
    "inputs": [{"name": "mel", "type": "float32", "shape": [1, 1, 10, 8]}],
    "outputs": [{"name": "embedding"}, {"name": "total"}],
}


def package(root, name, module, io=MEL_IO):
    folder = os.path.join(root, name)
    os.makedirs(folder)
    torch.jit.script(module.eval()).save(os.path.join(folder, "model.pt"))
    if io is not None:
        with open(os.path.join(folder, "io.json"), "w") as out:
            json.dump(io, out)
    return folder


def main():
    out = sys.argv[1]
    staging = out + ".partial"
    shutil.rmtree(staging, ignore_errors=True)
    os.makedirs(staging)

    package(staging, "Tiny.ptpackage", Embedder())
    package(staging, "Raises.ptpackage", Raises())
    package(staging, "NoIO.ptpackage", Embedder(), io=None)
    wrong = dict(MEL_IO, inputs=[{"name": "spectrogram", "type": "float32", "shape": [1, 1, 10, 8]}])
    package(staging, "WrongInputs.ptpackage", Embedder(), io=wrong)

    # A plain pickle of weights: a zip archive, but not TorchScript.
    folder = os.path.join(staging, "NotScript.ptpackage")
    os.makedirs(folder)
    torch.save(Embedder().state_dict(), os.path.join(folder, "model.pt"))
    with open(os.path.join(folder, "io.json"), "w") as f:
        json.dump(MEL_IO, f)

    # A compiled model that is not readable.
    folder = os.path.join(staging, "Corrupt.ptc")
    os.makedirs(folder)
    with open(os.path.join(folder, "model.pt"), "wb") as f:
        f.write(b"PK\x03\x04 this is not a model")
    with open(os.path.join(folder, "io.json"), "w") as f:
        json.dump(MEL_IO, f)

    # What optimize_for_inference saves: libtorch cannot read it back.
    folder = os.path.join(staging, "Optimized.ptc")
    os.makedirs(folder)
    optimized = torch.jit.optimize_for_inference(torch.jit.script(Embedder().eval()))
    optimized.save(os.path.join(folder, "model.pt"))
    with open(os.path.join(folder, "io.json"), "w") as f:
        json.dump(MEL_IO, f)

    deepfilter_fixtures.make(staging)
    clap_fixtures.write(staging, package)
    species_fixtures.write(staging, package)

    shutil.rmtree(out, ignore_errors=True)
    os.rename(staging, out)


if __name__ == "__main__":
    main()
