#!/usr/bin/env python3
"""A second labelled set of the kinds the instrument sets lack, and of
synthesised and FM instruments, from five more Debian packages: trains,
aircraft, road traffic, farm and wild animals, birds, wind, machinery,
explosions, gunshots and impacts, footsteps, crowds, fire and water, with the
notes of LMMS's synthesiser presets (its OPL2 FM synth, its SID and NES chip
synths, its oscillator, wavetable and additive synths and its drum
synthesiser). Every recording is in the held-out split; none is in another set.

Sources (apt-get install openttd-opensfx teeworlds-data lincity-ng-data
chromium-bsu-data lmms ffmpeg):
  openttd-opensfx   CC-BY-3.0 / CC0 (its license.txt): the game's sounds,
                    packed in one file of named WAVs (opensfx.cat), each
                    named by a title; taken out by the offsets it lists
  teeworlds-data    CC-BY-SA-3.0: weapons, impacts and footsteps (WavPack,
                    decoded to WAV by ffmpeg)
  lincity-ng-data   GPL-2+: the city's sounds (trains, traffic, fire, water,
                    crowds, industry)
  chromium-bsu-data Artistic / GPL-2+: explosions
  lmms              GPL-2+: the presets of lmms-common rendered by lmms'
                    synthesisers, one note of each drum preset and three
                    notes (A3, A4, A5; A1, A2, A3 for a bass) of the others

Each file (each title in the case of opensfx.cat, each preset as folder/name
in the case of lmms) is matched whole against the tables below, fixed before
any figure is taken; what the tables do not name (music, cries, arpeggios,
comic mixes, sounds whose names leave the category open) is left out. A
recording's kind is that of its label (kind_of). A second run makes the same
bytes but for 41 of the 240 rendered notes (the Organic and Vibed presets and a
few oscillator ones: their synthesisers start from random phases), so a head
trained on this set could be rebuilt only from the kept files, not anew.

Usage: make_more_kinds_set.py OUT
Writes OUT/heldout/<kind>/<label>/<file>, OUT/labels.json and prints the
counts; the labels as made (paths relative to OUT) are kept beside this script
as more_kinds_labels.json.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

import named_sets as named

OPENSFX = "/usr/share/games/openttd/baseset/opensfx/opensfx.cat"
ROOTS = {
    "teeworlds": "/usr/share/games/teeworlds/data/audio",
    "lincity-ng": "/usr/share/games/lincity-ng/sounds",
    "chromium-bsu": "/usr/share/games/chromium-bsu/wav",
}
PRESETS = "/usr/share/lmms/presets"

# A label for a name, matched whole (regular expressions, by source). Two presets of the old
# format (a channel track, not an instrument track), TranceLead and Freaky-Bass, are left out.
TABLES = {
    "opensfx": {
        "Trains": r"(Steam train|Diesel/electric train|Maglev train|Monorail train) station departure|"
                  r"Steam engine going in tunnel",
        "Aircraft": r"Propeller plane start|Early jet take off|Helicopter|Mach 1\+ Jet take off|Modern jet take off",
        "Traffic": r"Truck/old bus start, pull away( with horn)?|Modern bus start|Old bus start|Modern car horn",
        "Crowd": r"Applause",
        "Animals": r"Sheep|Cow|Horse|Tropical: (Lion roar|Monkeys)",
        "Birds": r"Tropical: Bird \(\d\)",
        "Wind": r"(Heavy )?[Ww]ind",
        "Machinery": r"Mining machinery|Sawmill|Jackhammer|Lumber mill: Chainsaw",
        "FX": r"Explosion|Crash|Big crash",
    },
    "teeworlds": {
        "Footsteps": r"foley_foot_(left|right)-\d+",
        "FX": r"wp_(flump_explo|gun_fire|shotty_fire|hammer_hit|laser_fire)-\d+|foley_body_impact-\d+",
    },
    "lincity-ng": {
        "Trains": r"RailTrain\d",
        "Traffic": r"Trafic(High|Low)\d",
        "Fire": r"Fire\d",
        "Water": r"Water\d",
        "Crowd": r"SportsCroud\d",
        "Machinery": r"Industry(High|Light)\d",
        "FX": r"RocketExplosion\d",
        "Click": r"Click",
    },
    "chromium-bsu": {
        "FX": r"boom|explo(Big|Pop|Std)",
    },
    "lmms-presets": {
        "Keys": r"OpulenZ/(Epiano|Combo_organ|Organ_leslie)|TripleOscillator/(ChurchOrgan|E-Organ2?|Harmonium)|"
                r"BitInvader/(epiano|toy_piano)|Organic/organ_(blues|risingsun|swish)|Vibed/Harpsichord",
        "Brass & Winds": r"OpulenZ/(Bagpipe|Brass|Clarinet)|TripleOscillator/ElectricOboe",
        "Bells": r"OpulenZ/Bells|TripleOscillator/(AnalogBell|Bell|DullBell)|BitInvader/bell|Monstro/ScaryBell",
        "Pad": r"OpulenZ/(Halo_pad|Pad)|SID/Pad|TripleOscillator/(CryingPads|HiPad|ResonantPad|TINTNpad)|"
               r"BitInvader/(soft_pad|sweep_pad)|Organic/pad_(ethereal|rich|sweep)|Vibed/SadPad",
        "Pluck": r"OpulenZ/Harp|TripleOscillator/Harp-of-a-Fairy|BitInvader/pluck",
        "Mallet": r"OpulenZ/Vibraphone|TripleOscillator/Xylophon",
        "Synth": r"OpulenZ/Cheesy_synth",
        "Lead": r"SID/Lead|Nescaline/Detune_lead|TripleOscillator/SuperSawLead|Monstro/HorrorLead|"
                r"LB302/(AcidLead|AngryLead)|Watsyn/Epic_lead",
        "Bass": r"SID/Bass|TripleOscillator/(BlandModBass|DistortedPMBass|FutureBass|FuzzyAnalogBass|"
                r"HugeGrittyBass|PMbass|PMFMFTWbass|PercussiveBass|PluckBass|RaveBass|ResoBass|SpaceBass)|"
                r"BitInvader/subbass|Watsyn/Phase_bass",
        "Strings": r"TripleOscillator/(PowerStrings|PM-FMstring)|BitInvader/(cello|alien_strings)",
        "Guitar": r"SID/CheesyGuitar|TripleOscillator/SEGuitar",
        "FX": r"Nescaline/(Chomp|Engine_overheats|Fireball_flick|Mega_weapon)|BitInvader/spacefx",
        "Kick": r"Kicker/(KickPower|TrapKick)|TripleOscillator/Drums_(HardKick|Kick)",
        "Snare": r"Kicker/Snare(Long|March)|TripleOscillator/Drums_Snare",
        "Hi-hat": r"Kicker/Hihat(Closed|Open)|TripleOscillator/Drums_Hihat[CO]",
        "Clap": r"Kicker/Clap( dry)?",
        "Rimshot": r"Kicker/TR909-RimShot",
        "Percussion": r"Kicker/Shaker",
    },
}

PITCHED = {"Keys", "Brass & Winds", "Bells", "Pad", "Pluck", "Mallet", "Synth", "Lead", "Bass", "Strings", "Guitar"}
DRUMS = {"Kick", "Snare", "Hi-hat", "Clap", "Rimshot", "Percussion"}
EXTENSIONS = (".wav", ".ogg", ".wv")
# LMMS keys: 57 is A4.
NOTES = {"drum": [57], "low": [33, 45, 57], "other": [45, 57, 69]}


def kind_of(label):
    return "pitched" if label in PITCHED else "drums" if label in DRUMS else "everyday"


def opensfx_entries(path):
    """(serial, title, offset, length of the WAV) of each named WAV in the pack:
    a table of (offset, size) pairs, the first offset telling its length; at
    each offset a name's length, the name, then the RIFF file."""
    data = open(path, "rb").read()
    count = (struct.unpack_from("<I", data, 0)[0] & 0x7FFFFFFF) // 8
    out = []
    for i in range(count):
        offset, size = struct.unpack_from("<II", data, 8 * i)
        offset &= 0x7FFFFFFF
        length = data[offset]
        name = data[offset + 1:offset + 1 + length].rstrip(b"\0").decode("latin-1")
        start = offset + 1 + length
        if data[start:start + 4] != b"RIFF":
            sys.exit(f"{path}: entry {i} holds no WAV")
        riff = struct.unpack_from("<I", data, start + 4)[0] + 8
        title = re.match(r'"([^"]*)"', name)
        out.append((i, title.group(1) if title else name, start, min(riff, size - 1 - length)))
    return out


def cut(path, start, length):
    def make(target):
        with open(path, "rb") as f:
            f.seek(start)
            open(target, "wb").write(f.read(length))
    return make


def copier(original):
    if original.endswith(".wv"):
        return lambda target: subprocess.run(["ffmpeg", "-v", "error", "-i", original, "-bitexact", "-c:a",
                                              "pcm_s16le", "-y", target], check=True)
    return lambda target: shutil.copyfile(original, target)


def project(preset, key):
    """An LMMS song of one track, the preset's, holding one note of a second."""
    text = open(preset, encoding="utf-8").read()
    track = re.search(r"<instrumenttrack .*?</instrumenttrack>", text, re.S)
    if not track:
        sys.exit(f"{preset} holds no instrument track")
    return ('<?xml version="1.0"?>\n<!DOCTYPE lmms-project>\n'
            '<lmms-project version="1.0" creator="LMMS" creatorversion="1.2.2" type="song">\n'
            ' <head timesig_numerator="4" mastervol="100" timesig_denominator="4" bpm="120" masterpitch="0"/>\n'
            ' <song><trackcontainer type="song"><track muted="0" type="0" name="t" solo="0">\n'
            f'  {track.group(0)}\n'
            '  <pattern steps="16" muted="0" type="1" name="" pos="0" len="192">\n'
            f'   <note pan="0" key="{key}" vol="100" pos="0" len="96"/>\n'
            '  </pattern>\n </track></trackcontainer></song>\n</lmms-project>\n')


def renderer(preset, key):
    def make(target):
        with tempfile.TemporaryDirectory() as tmp:
            song = os.path.join(tmp, "note.mmp")
            open(song, "w", encoding="utf-8").write(project(preset, key))
            env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=tmp)
            # lmms now and then aborts on its way out; the same song renders the same bytes again.
            for _ in range(3):
                done = subprocess.run(["lmms", "--allowroot", "-r", song, "-o", target, "-f", "wav"], env=env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if done.returncode == 0 and os.path.getsize(target) > 44:
                    return
            sys.exit(f"lmms could not render {preset} (key {key})")
    return make


def chosen():
    out = []
    for i, title, start, length in opensfx_entries(OPENSFX):
        label = named.label_of(title, TABLES["opensfx"])
        if label:
            out.append(("opensfx", f"{i:02d} {title}", label, ".wav", cut(OPENSFX, start, length)))
    for source, root in ROOTS.items():
        for relative in named.files(root, EXTENSIONS):
            label = named.label_of(os.path.splitext(relative)[0], TABLES[source])
            if label:
                out.append((source, relative, label, ".wav" if relative.endswith(".wv") else
                            os.path.splitext(relative)[1].lower(), copier(os.path.join(root, relative))))
    for relative in named.files(PRESETS, (".xpf",)):
        label = named.label_of(os.path.splitext(relative)[0], TABLES["lmms-presets"])
        if not label:
            continue
        notes = NOTES["drum" if kind_of(label) == "drums" else "low" if label == "Bass" else "other"]
        for key in notes:
            out.append(("lmms-presets", f"{relative} key {key}", label, ".wav",
                        renderer(os.path.join(PRESETS, relative), key)))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    args = parser.parse_args()
    for needed in [OPENSFX, PRESETS, *ROOTS.values()]:
        if not os.path.exists(needed):
            sys.exit(f"{needed} is missing: install the packages this script names")
    for program in ["ffmpeg", "lmms"]:
        if not shutil.which(program):
            sys.exit(f"{program} is missing: install the packages this script names")
    named.write_set(os.path.abspath(args.out), chosen(), kind_of)


if __name__ == "__main__":
    main()
