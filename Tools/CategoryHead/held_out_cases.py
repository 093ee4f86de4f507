#!/usr/bin/env python3
"""The shipped head's test cases from recordings it never trained on: the
more-kinds set (Tools/EvalSet/make_more_kinds_set.py), which no training set
holds. Each recording's embedding is rounded to half floats, as the library
keeps it, and classified by `velkdev categorize` (the program's own head);
per label, the first recording in the set's order that the head names with
its label becomes a case, with the SHA-256 of its file (the test checks that
no training recording has it). The counts over the whole set (named right, named
wrong, left unnamed) are printed: they are the figure, the cases only guard
it.

  held_out_cases.py VELKDEV SET_FOLDER EMBEDDINGS.jsonl OUT.json
"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "EvalSet"))
from prompt_eval import read_json_stream  # noqa: E402


def main(velkdev, folder, embeddings, out):
    entries = json.load(open(os.path.join(folder, "labels.json")))
    by_path = {os.path.realpath(d["path"]): d["embedding"] for d in read_json_stream(embeddings) if "embedding" in d}
    kept = [(e, np.asarray(by_path[os.path.realpath(os.path.join(folder, e["path"]))], dtype="<f2"))
            for e in entries if os.path.realpath(os.path.join(folder, e["path"])) in by_path]
    with tempfile.NamedTemporaryFile(suffix=".f32") as raw:
        raw.write(np.concatenate([h.astype("<f4") for _, h in kept]).tobytes())
        raw.flush()
        listed = subprocess.run([velkdev, "categorize", raw.name], check=True, capture_output=True, text=True).stdout
    results = json.loads(listed.strip().splitlines()[-1])["results"]
    right = wrong = unnamed = 0
    cases, labels = [], set()
    for (entry, half), result in zip(kept, results):
        said = result["category"]
        if said is None:
            unnamed += 1
        elif said == entry["label"]:
            right += 1
            if entry["label"] not in labels:
                labels.add(entry["label"])
                with open(os.path.join(folder, entry["path"]), "rb") as recording:
                    digest = hashlib.sha256(recording.read()).hexdigest()
                cases.append({"label": entry["label"], "source": "more-kinds " + entry["source"], "sha256": digest,
                              "embedding": half.tobytes().hex()})
        else:
            wrong += 1
    print(f"{len(kept)} held-out recordings: {right} named right, {wrong} named wrongly, {unnamed} left unnamed; "
          f"{len(cases)} cases, one per label named right")
    with open(out, "w") as f:
        f.write("[\n" + ",\n".join(json.dumps(c) for c in cases) + "\n]\n")


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
