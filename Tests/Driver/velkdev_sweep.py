#!/usr/bin/env python3
"""Every registered step, wait and report of velkdev app runs once on the
fixture library (velkdev app --sweep), and velkdev window prints every
registered report with each one's options given.

usage: velkdev_sweep.py VELKDEV"""

import json
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import velkdev_options  # noqa: E402


def run(velkdev, args, env):
    done = subprocess.run([velkdev, *args], capture_output=True, text=True, env=env, timeout=300)
    lines = [json.loads(line) for line in done.stdout.splitlines() if line.strip()]
    return done.returncode, lines, done.stderr


def main(argv):
    velkdev = argv[1]
    failures = []
    with tempfile.TemporaryDirectory(prefix="velkdev-sweep-") as root:
        case = Path(root)
        sounds = velkdev_options.prepare(case)
        lib = case / "data"
        env = velkdev_options.environment(case)
        status, _, _ = run(velkdev, ["index", str(sounds), "--library", str(lib)], env)
        if status != 0:
            print("the fixture library could not be indexed")
            return 1
        status, lines, stderr = run(velkdev, ["app", "--library", str(lib), "--add-folder", str(case / "more"),
                                              "--sweep", str(case / "scratch")], env)
        if status != 0 or len(lines) != 1 or "error" in lines[0]:
            failures.append(f"app --sweep: status {status}: {lines} {stderr[-2000:]}")
        elif lines[0].get("phase") != "ready":
            failures.append(f"app --sweep left the library {lines[0].get('phase')}")
        else:
            print(f"app --sweep ran {len(lines[0]['ran'])} steps and waits, and every report")
        status, lines, stderr = run(velkdev, ["window", "--library", str(lib), "--select", "2,4", "--expand", "6",
                                              "--press", "Down", "--drag", "2", "--drop", str(case / "more" / "Bell.wav"),
                                              "--accessibility", "1"], env)
        if status != 0 or len(lines) != 1 or "error" in lines[0]:
            failures.append(f"window: status {status}: {lines} {stderr[-2000:]}")
        else:
            print(f"window printed {len(lines[0])} fields")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
