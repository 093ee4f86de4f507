#!/usr/bin/env python3
"""The app and window options velkdev has always taken, run on a fresh fixture
library each: every output must stay the JSON it was when these options were
the driver's only way in. `--capture FILE` writes the outputs of the velkdev
given instead of comparing them. `--shard K/N` runs every Nth case from the
Kth, so the cases can run in several processes side by side.

usage: velkdev_options.py VELKDEV [--shard K/N] [--capture FILE] [CASE...]"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import fixture_sounds  # noqa: E402

EXPECTED = HERE / "option_outputs.json"

# name, arguments ({lib}: the data folder, {sounds}: the indexed folder,
# {tmp}: the case's own folder), and an earlier run that prepares the case.
CASES = [
    ("app-open", ["app", "--library", "{lib}"], None),
    ("app-wait-idle", ["app", "--library", "{lib}", "--wait", "idle"], None),
    ("app-wait-timeout", ["app", "--library", "{lib}", "--wait", "idle", "--timeout", "300"], None),
    ("app-add-folder", ["app", "--library", "{lib}", "--add-folder", "{tmp}/more", "--wait", "idle"], None),
    ("app-remove-root", ["app", "--library", "{lib}", "--remove-root", "1"], None),
    ("app-remove-root-unknown", ["app", "--library", "{lib}", "--remove-root", "9"], None),
    ("app-forget", ["app", "--library", "{lib}", "--forget", "3,4"], None),
    ("app-watch", ["app", "--library", "{lib}", "--watch-seconds", "0.2"], None),
    ("app-similar-to", ["app", "--library", "{lib}", "--wait", "idle", "--similar-to", "2"], None),
    ("app-similar-to-file", ["app", "--library", "{lib}", "--similar-to-file", "{sounds}/Lead A.wav"], None),
    ("app-hide", ["app", "--library", "{lib}", "--wait", "idle", "--hide", "1,3"], None),
    ("app-hide-undo", ["app", "--library", "{lib}", "--wait", "idle", "--hide", "1", "--undo"], None),
    ("app-duplicates", ["app", "--library", "{lib}", "--wait", "idle", "--duplicates"], None),
    ("app-hide-needs-wait", ["app", "--library", "{lib}", "--hide", "1"], None),
    ("app-wait-other", ["app", "--library", "{lib}", "--wait", "open"], None),
    ("app-backup", ["app", "--library", "{lib}", "--backup", "{tmp}/saved.tessmerebackup"], None),
    ("app-restore", ["app", "--library", "{lib}", "--restore", "{tmp}/saved.tessmerebackup"],
     ["app", "--library", "{lib}", "--backup", "{tmp}/saved.tessmerebackup"]),
    ("app-split", ["app", "--library", "{lib}", "--wait", "idle", "--split", "6", "--into", "{tmp}/pieces"], None),
    ("app-split-sensitivity", ["app", "--library", "{lib}", "--wait", "idle", "--split", "6", "--into", "{tmp}/pieces",
                               "--sensitivity", "0.8"], None),
    ("app-map-coloring", ["app", "--library", "{lib}", "--wait", "idle", "--map-coloring", "kind"], None),
    ("app-map-coloring-tempo", ["app", "--library", "{lib}", "--wait", "idle", "--map-coloring", "tempo"], None),
    ("app-grab", ["app", "--library", "{lib}", "--wait", "idle", "--grab", "3", "--grab", "4"], None),
    ("app-editor", ["app", "--library", "{lib}", "--wait", "idle", "--select", "2", "--editor", "open", "--display",
                    "spectrogram"], None),
    ("app-editor-closed", ["app", "--library", "{lib}", "--wait", "idle", "--select", "4", "--editor", "closed"], None),
    ("app-play", ["app", "--library", "{lib}", "--wait", "idle", "--play", "2"], None),
    ("app-editor-needs-wait", ["app", "--library", "{lib}", "--select", "2"], None),
    ("app-sound-edits", ["app", "--library", "{lib}", "--wait", "idle", "--trim", "2:0.1:0.5:0.05", "--edits",
                         "2,4:{\"gainDB\": -3, \"lowPassHz\": 8000}", "--bpm", "4:120", "--tag", "1,2:drums",
                         "--untag", "2:drums"], None),
    ("app-sound-edits-undo", ["app", "--library", "{lib}", "--wait", "idle", "--trim", "2:0.1:0.5", "--bpm",
                              "4:detected", "--undo"], None),
    ("app-everything", ["app", "--library", "{lib}", "--wait", "idle", "--similar-to", "2", "--hide", "1",
                        "--duplicates", "--select", "2", "--editor", "open", "--play", "2", "--map-coloring", "kind",
                        "--grab", "3", "--trim", "2:0.1:0.5", "--tag", "1,2:drums", "--undo"], None),
    ("app-unknown-option", ["app", "--library", "{lib}", "--nothing"], None),
    ("window-library", ["window", "--library", "{lib}"], None),
    ("window-size", ["window", "--library", "{lib}", "--size", "900x600", "--png", "{tmp}/window.png"], None),
    ("window-size-bad", ["window", "--library", "{lib}", "--size", "900"], None),
    ("window-nothing", ["window"], None),
    ("window-state", ["window", "--state", "inspector-file-info"], None),
    ("window-state-locate", ["window", "--state", "locate"], None),
    ("window-state-several", ["window", "--state", "multi-mixed"], None),
    ("window-state-unknown", ["window", "--state", "no-such-state"], None),
    ("window-select-expand", ["window", "--library", "{lib}", "--select", "2,4", "--expand", "6"], None),
    ("window-accessibility", ["window", "--library", "{lib}", "--accessibility", "2"], None),
    ("window-filters", ["window", "--library", "{lib}", "--kind", "One-shots", "--bpm", "60:180", "--length", "0:1.5",
                        "--key", "C", "--category", "Pad", "--mood", "Calm"], None),
    ("window-press", ["window", "--library", "{lib}", "--press", "Down", "--press", "Down"], None),
    ("window-drag-drop", ["window", "--library", "{lib}", "--drag", "2", "--drop", "{tmp}/more/Bell.wav"], None),
]


def prepare(case_dir: Path):
    sounds = case_dir / "sounds"
    fixture_sounds.write_sounds(sounds)
    more = case_dir / "more"
    more.mkdir()
    shutil.copy(sounds / "Lead A.wav", more / "Bell.wav")
    return sounds


def environment(case_dir: Path):
    return dict(os.environ, LC_ALL="C.UTF-8", QT_QPA_PLATFORM="offscreen", TESSMERE_TEST_TMPDIR=str(case_dir / "t"))


def run(velkdev, args, env):
    done = subprocess.run([velkdev, *args], capture_output=True, text=True, env=env, timeout=300)
    return done.returncode, [json.loads(line) for line in done.stdout.splitlines() if line.strip()]


def case_output(velkdev, name, args, before, root: Path):
    case_dir = root / name
    case_dir.mkdir()
    sounds = prepare(case_dir)
    lib = case_dir / "data"
    env = environment(case_dir)
    def fill(arg):
        return arg.replace("{lib}", str(lib)).replace("{sounds}", str(sounds)).replace("{tmp}", str(case_dir))

    status, _ = run(velkdev, ["index", str(sounds), "--library", str(lib)], env)
    if status != 0:
        raise RuntimeError(f"{name}: the fixture library could not be indexed")
    if before:
        run(velkdev, [fill(a) for a in before], env)
    status, lines = run(velkdev, [fill(a) for a in args], env)
    # Paths differ from run to run; what lies below them does not.
    text = json.dumps({"status": status, "lines": lines}).replace(str(case_dir), "$CASE")
    # A backup names the minute it was made.
    text = re.sub(r"[A-Z][a-z]+ \d{1,2}, \d{4} at \d{1,2}:\d{2}\\u202f[AP]M", "$WHEN", text)
    got = json.loads(text)
    # Passes that run side by side post their status texts in either order.
    for line in got["lines"]:
        if isinstance(line.get("statusLog"), list):
            line["statusLog"] = sorted(line["statusLog"])
    return got


def main(argv):
    velkdev = argv[1]
    capture = None
    names = argv[2:]
    shard, shards = 1, 1
    if names[:1] == ["--shard"]:
        match = re.fullmatch(r"([1-9][0-9]*)/([1-9][0-9]*)", names[1] if len(names) > 1 else "")
        if not match or int(match[1]) > int(match[2]):
            print(f"--shard takes K/N with 1 <= K <= N, not {names[1:2]}")
            return 2
        shard, shards, names = int(match[1]), int(match[2]), names[2:]
    if names[:1] == ["--capture"]:
        capture, names = Path(names[1]), names[2:]
    cases = [case for case in CASES if not names or case[0] in names][shard - 1::shards]
    expected = {} if capture else json.loads(EXPECTED.read_text())
    outputs, failures = {}, []
    with tempfile.TemporaryDirectory(prefix="velkdev-options-") as root:
        for name, args, before in cases:
            got = case_output(velkdev, name, args, before, Path(root))
            outputs[name] = {"args": args, **got}
            if capture:
                continue
            want = expected.get(name)
            if want is None or want["args"] != args:
                failures.append(f"{name}: no output was captured for these arguments")
            elif {"status": want["status"], "lines": want["lines"]} != got:
                failures.append(f"{name}: {' '.join(args)}\n  want {json.dumps(want['lines'])}\n"
                                f"  got  {json.dumps(got['lines'])}")
    if capture:
        capture.write_text(json.dumps(outputs, indent=1, ensure_ascii=False) + "\n")
        return 0
    for failure in failures:
        print(failure)
    print(f"{len(cases) - len(failures)} of {len(cases)} option cases give the JSON they gave before")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
