#!/usr/bin/env python3
"""Collection names on the held-out sets (heldout_sets.json): real recordings
from Debian packages, indexed as a user's library is, each set's brief made
by the window's road, the name asked for through the language model's reply.

  heldout_names.py make WORK VELKDEV            # the sets' folders and libraries, and WORK/sets.json
  velkdev language-set CHECKPOINT WORK/sets.json --only sets > WORK/names.jsonl
  heldout_names.py count WORK/names.jsonl

`make` copies each set's files into WORK/sets/TITLE (as WAV, named as the
package names them; spoken lines rendered by espeak-ng, named by their words),
adds each folder to a library of its own with `velkdev app` (the headless
application, indexing as the window does: the listening model and its
categories where TESSMERE_MODELS_DIR holds it), and writes what
`velkdev collection-sounds` reads of each library into WORK/sets.json.

`count` prints each set's name and whether it names the set's kind by the
words heldout_sets.json gives (written before any name was asked for), then
the totals: names kept, names naming the kind, names that are one of the
instructions' examples, "No name" answers.
"""
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SETS = os.path.join(HERE, "heldout_sets.json")
# The instructions' example names (CollectionWords::exampleNames).
EXAMPLES = ["dusty lofi drums", "warm analog pads", "stairwell clangs"]


def slug(text):
    return re.sub(r"[^a-z0-9]+", "_", text.lower()).strip("_")


def make(work, velkdev):
    out = []
    for s in json.load(open(SETS))["sets"]:
        folder = os.path.join(work, "sets", slug(s["title"]))
        os.makedirs(folder, exist_ok=True)
        for path in s.get("files", []):
            stem = os.path.splitext(os.path.basename(path))[0]
            subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-i", path, os.path.join(folder, stem + ".wav")],
                           check=True)
        for words in s.get("speak", []):
            subprocess.run(["espeak-ng", "-w", os.path.join(folder, slug(words) + ".wav"), words], check=True)
        library = os.path.join(work, "libraries", slug(s["title"]))
        # The headless application adds and indexes the folder as the window does, with the listening
        # model and its categories where TESSMERE_MODELS_DIR holds it.
        subprocess.run([velkdev, "app", "--library", library, "--add-folder", folder, "--wait", "idle",
                        "--timeout", "600"], check=True, stdout=subprocess.DEVNULL)
        listed = subprocess.run([velkdev, "collection-sounds", "--library", library], check=True,
                                capture_output=True, text=True).stdout
        sounds = json.loads(listed.strip().splitlines()[-1])["sounds"]
        out.append({"title": s["title"], "sounds": sounds})
        print(f"{s['title']}: {len(sounds)} sounds, categories {sorted({x['category'] or '-' for x in sounds})}")
    json.dump({"sentences": [], "sets": out}, open(os.path.join(work, "sets.json"), "w"), indent=1)


def names_kind(name, words):
    said = re.findall(r"[a-z0-9]+", name.lower())
    text = " ".join(said)
    for word in words:
        w = word.lower()
        if " " in w:
            if w in text:
                return True
        elif any(x == w or x == w + "s" or x == w + "es" or x.rstrip("s") == w for x in said):
            return True
    return False


def count(path):
    kinds = {s["title"]: s["kind"] for s in json.load(open(SETS))["sets"]}
    rows = [json.loads(line) for line in open(path) if line.strip().startswith('{"set"')]
    print("| set | answer | name | names the kind |")
    print("|---|---|---|---|")
    kept = named = examples = none = 0
    for r in rows:
        name = r.get("name")
        kind = bool(name) and names_kind(name, kinds[r["set"]])
        example = bool(name) and " ".join(re.findall(r"[a-z0-9]+", name.lower())) in EXAMPLES
        kept += bool(name)
        named += kind
        examples += example
        none += bool(r.get("no_name_said"))
        answer = r["answer"].strip().replace("\n", " / ").replace("|", "\\|")
        print(f"| {r['set']} | {answer} | {name or '(none)'} | {'yes' if kind else 'no'} |")
    print()
    print(f"sets {len(rows)}; names kept {kept}; naming the kind {named}; examples copied {examples}; "
          f"'No name' said {none}")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "make":
        make(os.path.abspath(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "count":
        count(sys.argv[2])
    else:
        sys.exit(__doc__)
