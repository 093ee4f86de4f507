"""Stand-ins with the species models' inputs and outputs, faulty variants and
the two label lists they go with. Called by make_model_fixtures.py with its
staging folder and its package function."""

import os
from typing import Dict

import torch

ROWS = 224
COLUMNS = 281
BANDS = 16  # each score is one band of 14 image rows
WINDOW = 96000
WIDE = 11560

DETECTOR_LABELS = [
    ("Turdus merula", "Eurasian Blackbird", "Aves", "Passeriformes"),
    ("Erithacus rubecula", "European Robin", "Aves", "Passeriformes"),
    ("Parus major", "Great Tit", "Aves", "Passeriformes"),
    ("Fringilla coelebs", "Common Chaffinch", "Aves", "Passeriformes"),
    ("Strix aluco", "Tawny Owl", "Aves", "Strigiformes"),
    ("Bufo bufo", "Common Toad", "Amphibia", "Anura"),
    ("Rana temporaria", "Common Frog", "Amphibia", "Anura"),
    ("Gryllus campestris", "Field Cricket", "Insecta", "Orthoptera"),
    ("Tettigonia viridissima", "Great Green Bush-Cricket", "Insecta", "Orthoptera"),
    ("Myotis daubentonii", "Daubenton's Bat", "Mammalia", "Chiroptera"),
    ("Capreolus capreolus", "Roe Deer", "Mammalia", "Artiodactyla"),
    ("Vulpes vulpes", "Red Fox", "Mammalia", "Carnivora"),
    ("Cuculus canorus", "Common Cuckoo", "Aves", "Cuculiformes"),
    ("Picus viridis", "European Green Woodpecker", "Aves", "Piciformes"),
    ("Anas platyrhynchos", "Mallard", "Aves", "Anseriformes"),
    ("Engine", "Engine", "", ""),
]

# The location model's list: another order, four names missing.
GEO_ORDER = [4, 0, 2, 1, 9, 5, 7, 3, 12, 14, 10, 13]


def band_scores(spectrogram: torch.Tensor) -> torch.Tensor:
    """1 - the mean of each band of 14 rows: loud rows are near 0 in the image."""
    batch = spectrogram.shape[0]
    return 1.0 - spectrogram.float().reshape(batch, 16, 14 * 281).mean(dim=2)


class Bands(torch.nn.Module):
    def forward(self, spectrogram: torch.Tensor) -> Dict[str, torch.Tensor]:
        return {"probabilities": band_scores(spectrogram).to(spectrogram.dtype)}


class BandsTransposed(torch.nn.Module):
    """The same scores, answered as a transposed view (columns contiguous)."""

    def forward(self, spectrogram: torch.Tensor) -> Dict[str, torch.Tensor]:
        scores = band_scores(spectrogram).to(spectrogram.dtype)
        return {"probabilities": scores.t().contiguous().t()}


class BandsRenamed(torch.nn.Module):
    def forward(self, spectrogram: torch.Tensor) -> Dict[str, torch.Tensor]:
        return {"scores": band_scores(spectrogram).to(spectrogram.dtype)}


class Wide(torch.nn.Module):
    """11,560 half scores a row: the band scores first, then fixed scores that
    are mostly tiny, a few above 0.1."""

    def __init__(self, batch: int):
        super().__init__()
        generator = torch.Generator().manual_seed(11)
        rest = torch.rand(batch, WIDE - BANDS, generator=generator) ** 12
        self.register_buffer("rest", rest.to(torch.float16))

    def forward(self, spectrogram: torch.Tensor) -> Dict[str, torch.Tensor]:
        bands = band_scores(spectrogram).to(torch.float16)
        return {"probabilities": torch.cat([bands, self.rest], dim=1)}


class Audio(torch.nn.Module):
    """The mean magnitude of each sixteenth of the window."""

    def forward(self, audio: torch.Tensor) -> Dict[str, torch.Tensor]:
        return {"probabilities": audio.abs().reshape(1, 16, 6000).mean(dim=2)}


class RaisesWhenLoud(torch.nn.Module):
    def forward(self, audio: torch.Tensor) -> Dict[str, torch.Tensor]:
        if bool(audio.abs().max() > 0.5):
            raise RuntimeError("the input is too loud")
        return {"probabilities": audio.abs().reshape(1, 16, 6000).mean(dim=2)}


class Geo(torch.nn.Module):
    """One answer north of the equator (and on it), another south of it."""

    def __init__(self):
        super().__init__()
        count = len(GEO_ORDER)
        self.register_buffer("north", torch.tensor([[0.9 if i % 2 == 0 else 0.01 for i in range(count)]]))
        self.register_buffer("south", torch.tensor([[0.01 if i % 2 == 0 else 0.8 for i in range(count)]]))

    def forward(self, location: torch.Tensor) -> Dict[str, torch.Tensor]:
        if bool(location[0, 0] >= 0.0):
            return {"probabilities": self.north + 0.0 * location.sum()}
        return {"probabilities": self.south + 0.0 * location.sum()}


def spectrogram_io(batch, kind, output="probabilities"):
    return {
        "inputs": [{"name": "spectrogram", "type": kind, "shape": [batch, 1, ROWS, COLUMNS]}],
        "outputs": [{"name": output}],
    }


AUDIO_IO = {
    "inputs": [{"name": "audio", "type": "float32", "shape": [1, WINDOW]}],
    "outputs": [{"name": "probabilities"}],
}

GEO_IO = {
    "inputs": [{"name": "location", "type": "float32", "shape": [1, 3]}],
    "outputs": [{"name": "probabilities"}],
}


def write(root, package):
    """package(root, folder name, module, io) as make_model_fixtures.py defines it."""
    package(root, "SpeciesHalf8.ptpackage", Bands(), io=spectrogram_io(8, "float16"))
    package(root, "SpeciesFloat1.ptpackage", Bands(), io=spectrogram_io(1, "float32"))
    package(root, "SpeciesTransposed8.ptpackage", BandsTransposed(), io=spectrogram_io(8, "float16"))
    package(root, "SpeciesNoProbabilities.ptpackage", BandsRenamed(), io=spectrogram_io(8, "float16", "scores"))
    package(root, "SpeciesWide8.ptpackage", Wide(8), io=spectrogram_io(8, "float16"))
    package(root, "SpeciesAudio.ptpackage", Audio(), io=AUDIO_IO)
    package(root, "SpeciesRaisesWhenLoud.ptpackage", RaisesWhenLoud(), io=AUDIO_IO)
    package(root, "SpeciesGeo.ptpackage", Geo(), io=GEO_IO)

    with open(os.path.join(root, "species_labels.txt"), "w", encoding="utf-8") as out:
        for fields in DETECTOR_LABELS:
            out.write("\t".join(field for field in fields if field) + "\n")
    with open(os.path.join(root, "species_geo_labels.txt"), "w", encoding="utf-8") as out:
        for index in GEO_ORDER:
            out.write("\t".join(DETECTOR_LABELS[index][:3]) + "\n")
