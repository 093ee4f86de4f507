#!/usr/bin/env python3
"""Rebuilds the shipped category head from Debian's packages: makes every
training set, lists its recordings and checks the list against the one kept
beside the head, embeds them with the listening model and trains the head
with the choices kept beside it, calibrated as they say.

  rebuild_head.py WORK VELKDEV MODELS [--out BLOB] [--list-only] [--anyway]

WORK gets the sets (WORK/sets/NAME), the list as made (WORK/recordings.json)
and the embeddings (WORK/NAME.jsonl, kept: a second run embeds nothing
again). The list names each recording's package and version, the file in the
package it was copied or rendered from (with what was rendered), and the
SHA-256 of the file the set holds. A list that differs from the kept one
(training_recordings.json) stops the rebuild unless --anyway is given: the
head is then another head. The blob goes to --out (default WORK/head.bin);
its SHA-256 is printed beside the shipped blob's.

Packages: the install line of the README beside this script
(check_recipe.py, run by the tests, keeps it whole). The training runs over
the reference BLAS whatever libblas.so.3 is.
"""
import argparse
import hashlib
import json
import os
import subprocess
import sys
from types import SimpleNamespace

# The training sums in double precision, and each BLAS sums in its own order:
# OpenBLAS, which the project's set-up installs and makes the system's
# libblas.so.3, rounds a few weights to other half floats than the reference
# BLAS the shipped head was trained with. The script runs itself again over
# the reference BLAS (Debian's libblas3 and liblapack3) before numpy loads.
REFERENCE_BLAS = ["/usr/lib/x86_64-linux-gnu/blas", "/usr/lib/x86_64-linux-gnu/lapack"]
if __name__ == "__main__" and os.environ.get("VELK_HEAD_REFERENCE_BLAS") != "1":
    missing = [d for d in REFERENCE_BLAS if not os.path.isdir(d)]
    if missing:
        sys.exit(f"{missing[0]} is missing: install libblas3 and liblapack3, the reference BLAS the head is trained with")
    paths = [*REFERENCE_BLAS, *filter(None, os.environ.get("LD_LIBRARY_PATH", "").split(":"))]
    os.execve(sys.executable, [sys.executable, *sys.argv],
              dict(os.environ, VELK_HEAD_REFERENCE_BLAS="1", LD_LIBRARY_PATH=":".join(paths)))

HERE = os.path.dirname(os.path.abspath(__file__))
EVALSET = os.path.join(HERE, "..", "EvalSet")
sys.path.insert(0, HERE)
sys.path.insert(0, EVALSET)
from loso import PACKAGES, load  # noqa: E402
from prompt_eval import SCALE, matrix, program_prompts, read_json_stream, text_embeddings  # noqa: E402
from train_head import fit  # noqa: E402

SHIPPED = os.path.join(HERE, "..", "..", "Sources", "CSIMD", "category_head_clap.bin")
LIST = os.path.join(HERE, "training_recordings.json")
# Each recording's embedding as the shipped head's training read it: a digest
# of its float32 values, so a rebuild that differs names the recordings first.
DIGESTS = os.path.join(HERE, "training_embeddings.json")
CHOICE = os.path.join(HERE, "head_choice.json")
# Each set and the script that makes it.
SETS = [("wide", "make_wide_set.py"), ("soundfont", "make_soundfont_set.py"), ("mixed", "make_mixed_sources_set.py"),
        ("fm_sonic_pi", "make_fm_sonic_pi_set.py"), ("everyday", "make_everyday_set.py"),
        ("other_kinds", "make_other_kinds_set.py")]


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def package_files(packages):
    owner, version = {}, {}
    for p in sorted(set(packages)):
        listed = subprocess.run(["dpkg-query", "-L", p], capture_output=True, text=True)
        if listed.returncode != 0:
            sys.exit(f"{p} is not installed: install the packages this script names")
        version[p] = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", p], capture_output=True,
                                    text=True, check=True).stdout
        for f in listed.stdout.split("\n"):
            if os.path.isfile(f):
                owner.setdefault(os.path.realpath(f), p)
    return owner, version


def rendered_from(entry):
    """The soundfont or patch set a rendered recording comes from."""
    first = entry["source"].split(" ")[0].rstrip(":")
    fonts = {"GM": "/usr/share/sounds/sf2/FluidR3_GM.sf2", "TimGM6mb": "/usr/share/sounds/sf2/TimGM6mb.sf2",
             "MuseScore_General_Lite": "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3",
             "sf_GMbank": "/usr/share/sounds/sf2/sf_GMbank.sf2", "freepats": "/etc/timidity/freepats.cfg",
             "Black_Pearl_4_LV2": "/usr/share/sounds/sf2/Black_Pearl_4_LV2.sf2",
             "Red_Zeppelin_4_LV2": "/usr/share/sounds/sf2/Red_Zeppelin_4_LV2.sf2",
             "OPL3": "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2"}
    return fonts.get(first)


def copied_from(entry):
    """The package file a copied recording is, found by its source's words."""
    first, _, rest = entry["source"].partition(" ")
    first = first.rstrip(":")
    roots = {"minetest": "/usr/share/games/minetest/games/minetest_game/mods",
             "wesnoth": "/usr/share/games/wesnoth/1.16/data/core/sounds", "lmms": "/usr/share/lmms/samples",
             "sonic-pi": "/usr/share/sonic-pi/samples", "scratch": "/usr/share/scratch/Media/Sounds",
             "freeciv": "/usr/share/games/freeciv/stdsounds", "supertux": "/usr/share/games/supertux2/sounds",
             "sound-icons": "/usr/share/sounds/sound-icons", "tuxpaint": "/usr/share/tuxpaint/sounds"}
    if first in roots:
        return os.path.join(roots[first], rest.strip())
    return None


def make_list(work):
    entries = []
    for name, script in SETS:
        folder = os.path.join(work, "sets", name)
        if not os.path.exists(os.path.join(folder, "labels.json")):
            subprocess.run([sys.executable, os.path.join(EVALSET, script), folder], check=True,
                           stdout=subprocess.DEVNULL)
        for e in json.load(open(os.path.join(folder, "labels.json"))):
            entries.append((name, folder, e))
    owner, version = package_files([*PACKAGES.values(), "hydrogen-drumkits-effects"])
    out = []
    for name, folder, e in entries:
        path = e["path"]
        item = {"set": name, "path": os.path.relpath(path, os.path.realpath(folder)), "label": e["label"], "kind": e["kind"],
                "sha256": sha256(path)}
        if os.path.islink(path):
            original = os.path.realpath(path)
        else:
            original = rendered_from(e) or copied_from(e)
            if not copied_from(e):
                # What was rendered: a program and note of a soundfont, a word in a voice.
                item["rendered"] = e["source"].split(" ", 1)[1].lstrip(": ") if original else e["source"]
        package = PACKAGES[e["source"].split(" ")[0].rstrip(":")]
        real = os.path.realpath(original) if original else None
        package = owner.get(real, package)
        item["package"] = package
        item["version"] = version.get(package, "")
        item["file"] = real
        out.append(item)
    return out


def write_list(items, path):
    """One recording a line, so a changed recording is one changed line."""
    with open(path, "w") as f:
        f.write("[\n" + ",\n".join(json.dumps(i, sort_keys=True) for i in items) + "\n]\n")


def compare(made, kept):
    key = lambda i: (i["set"], i["path"])  # noqa: E731
    a = {key(i): i for i in made}
    b = {key(i): i for i in kept}
    problems = []
    for k in sorted(set(a) | set(b)):
        if k not in a:
            problems.append(f"{k[0]}/{k[1]}: listed, not made")
        elif k not in b:
            problems.append(f"{k[0]}/{k[1]}: made, not listed")
        elif a[k] != b[k]:
            fields = [f for f in a[k] if a[k].get(f) != b[k].get(f)]
            problems.append(f"{k[0]}/{k[1]}: differs in {', '.join(fields)}")
    return problems


def embed(velkdev, models, folder, out):
    if os.path.exists(out + ".done"):
        return
    paths = [e["path"] for e in json.load(open(os.path.join(folder, "labels.json")))]
    env = dict(os.environ, TESSMERE_MODELS_DIR=os.path.abspath(models), OMP_NUM_THREADS="4")
    with open(out, "w") as f:
        for start in range(0, len(paths), 200):
            # A file the program refuses (two LMMS files are malformed) is named in the output and
            # leaves the run's status non-zero; the others are embedded all the same.
            subprocess.run([velkdev, "embed", *paths[start:start + 200]], env=env, stdout=f)
    open(out + ".done", "w").close()


def blas_in_use():
    """The BLAS library numpy has loaded, from the process's own mappings."""
    for line in open("/proc/self/maps"):
        name = line.split()[-1]
        if "blas" in os.path.basename(name):
            return name
    return None


def embedding_digests(work):
    """set/path -> SHA-256 of the recording's embedding as float32."""
    import numpy as np
    out = {}
    for name, _ in SETS:
        folder = os.path.realpath(os.path.join(work, "sets", name))
        for d in read_json_stream(os.path.join(work, name + ".jsonl")):
            if "embedding" in d:
                key = f"{name}/{os.path.relpath(d['path'], folder)}"
                out[key] = hashlib.sha256(np.asarray(d["embedding"], dtype="<f4").tobytes()).hexdigest()
    return dict(sorted(out.items()))


def compare_digests(made, kept):
    problems = [f"{k}: embedded, not in the digests kept" for k in made if k not in kept]
    problems += [f"{k}: in the digests kept, not embedded" for k in kept if k not in made]
    problems += [f"{k}: another embedding" for k in made if k in kept and made[k] != kept[k]]
    return problems


def train(velkdev, models, work, choice):
    prompts = program_prompts()
    names = [n for n, _ in prompts]
    cache = text_embeddings(["the sound of " + p for _, ps in prompts for p in ps], velkdev, models,
                            os.path.join(work, "texts.json"))
    A0 = SCALE * matrix(prompts, cache)
    pairs = [f"{os.path.join(work, 'sets', n)}:{os.path.join(work, n + '.jsonl')}" for n, _ in SETS]
    X, labels, kinds, sources, _ = load(pairs, names)
    head, _ = fit(X, labels, kinds, names, prompts, cache, A0, SimpleNamespace(**choice["training"]), sources)
    head = calibrate(head, choice, names, A0)
    return head.quantised().blob()


def calibrate(head, choice, names, A0):
    """The chosen temperature divides every logit; categories kept to their
    prompts take the prompts' rows first."""
    for name in choice.get("prompt_rows", []):
        head.A[names.index(name)] = A0[names.index(name)]
    T = choice["temperature"]
    head.A = head.A / T
    head.bias = head.bias / T
    head.W2 = head.W2 / T
    return head


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("work")
    parser.add_argument("velkdev")
    parser.add_argument("models")
    parser.add_argument("--out")
    parser.add_argument("--list-only", action="store_true", help="make the sets and the list, then stop")
    parser.add_argument("--write-list", action="store_true", help="keep the list as made beside the head")
    parser.add_argument("--anyway", action="store_true", help="train even where the list differs")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    made = make_list(work)
    write_list(made, os.path.join(work, "recordings.json"))
    print(f"{len(made)} recordings listed in {os.path.join(work, 'recordings.json')}")
    if args.write_list:
        write_list(made, LIST)
    problems = compare(made, json.load(open(LIST))) if os.path.exists(LIST) else ["no list kept beside the head"]
    for p in problems[:40]:
        print("differs:", p)
    if problems:
        print(f"{len(problems)} recordings differ from {LIST}")
        if not args.anyway:
            sys.exit(1)
    else:
        print("the list matches the one kept beside the head")
    if args.list_only:
        return
    for name, _ in SETS:
        embed(args.velkdev, args.models, os.path.join(work, "sets", name), os.path.join(work, name + ".jsonl"))
    digests = embedding_digests(work)
    if args.write_list:
        with open(DIGESTS, "w") as f:
            f.write("{\n" + ",\n".join(f"{json.dumps(k)}: {json.dumps(v)}" for k, v in digests.items()) + "\n}\n")
    if os.path.exists(DIGESTS):
        problems = compare_digests(digests, json.load(open(DIGESTS)))
        for p in problems[:40]:
            print("differs:", p)
        print(f"{len(problems)} of {len(digests)} embeddings differ from {os.path.relpath(DIGESTS)}" if problems else
              f"every embedding matches {os.path.relpath(DIGESTS)}")
    print(f"training over {blas_in_use()}")
    blob = train(args.velkdev, args.models, work, json.load(open(CHOICE)))
    assert len(blob) == 332976, len(blob)
    out = args.out or os.path.join(work, "head.bin")
    open(out, "wb").write(blob)
    print(f"rebuilt {hashlib.sha256(blob).hexdigest()} {out}")
    print(f"shipped {sha256(SHIPPED)} {os.path.relpath(SHIPPED)}")


if __name__ == "__main__":
    main()
