#!/usr/bin/env python3
"""`velkdev --help` lists every registered command exactly once, under the
heading of the folder of the file that registers it (the frame's own commands
first, before any heading), in name order within each heading. The expected
folders come from the registrations in the source tree, not from the program.

usage: velkdev_help.py VELKDEV"""

import re
import subprocess
import sys
from pathlib import Path

SOURCES = Path(__file__).resolve().parents[2] / "Tools" / "velkdev"
REGISTRATION = re.compile(r'\bVELKDEV_COMMAND\(\s*"([^"]+)"')


def registered():
    """Each command's name and the heading its file's folder gives ("" for the frame)."""
    found = {}
    for path in sorted(SOURCES.rglob("*")):
        if path.suffix not in (".cpp", ".hpp"):
            continue
        folder = path.parent.relative_to(SOURCES).as_posix()
        for name in REGISTRATION.findall(path.read_text(encoding="utf-8")):
            assert name not in found, f"{name} is registered twice ({path})"
            found[name] = "" if folder == "." else folder.lower()
    return found


def listed(velkdev):
    """The commands --help prints, in order, each with the heading it stands under."""
    out = subprocess.run([velkdev, "--help"], capture_output=True, text=True, timeout=60, check=True).stdout
    lines = out.splitlines()
    start = lines.index("commands:") + 1
    end = next(i for i, line in enumerate(lines) if line.startswith("velkdev help COMMAND"))
    heading, rows = "", []
    for line in lines[start:end]:
        if not line.strip() or line.startswith("   "):  # a gap or a summary's wrapped line
            continue
        if line.startswith("  "):
            rows.append((line.split()[0], heading))
        elif re.fullmatch(r"[a-z0-9_/-]+:", line):
            heading = line[:-1]
        else:
            raise AssertionError(f"unexpected line in --help: {line!r}")
    return rows


def main():
    velkdev = sys.argv[1]
    expected = registered()
    rows = listed(velkdev)
    failures = []

    names = [name for name, _ in rows]
    for name in sorted({n for n in names if names.count(n) > 1}):
        failures.append(f"{name} is listed {names.count(name)} times")
    for name in sorted(set(expected) - set(names)):
        failures.append(f"{name} is registered in Tools/velkdev but not listed")
    for name in sorted(set(names) - set(expected)):
        failures.append(f"{name} is listed but no file registers it")
    for name, heading in rows:
        if name in expected and heading != expected[name]:
            failures.append(f"{name} stands under {heading or 'the frame'!r}, its file under {expected[name] or 'the frame'!r}")

    # Each heading once, the frame's commands (no heading) ahead of them all.
    headings = [heading for _, heading in rows]
    runs = [h for i, h in enumerate(headings) if i == 0 or headings[i - 1] != h]
    for heading in sorted({h for h in runs if runs.count(h) > 1}):
        failures.append(f"{heading!r} stands in more than one place")
    if "" in expected.values() and runs[:1] != [""]:
        failures.append("the frame's commands do not come first")
    for heading in dict.fromkeys(runs):
        group = [name for name, h in rows if h == heading]
        if group != sorted(group):
            failures.append(f"{heading or 'the frame'!r} is not in name order: {group}")

    # The detail form still answers for a command, by both of its spellings.
    for args in (["help", "version"], ["version", "--help"]):
        detail = subprocess.run([velkdev, *args], capture_output=True, text=True, timeout=60)
        if detail.returncode != 0 or not detail.stdout.startswith("usage: velkdev version"):
            failures.append(f"velkdev {' '.join(args)} printed {detail.stdout[:80]!r} (exit {detail.returncode})")

    for failure in failures:
        print(failure)
    print(f"{len(rows)} commands listed, {len(expected)} registered; {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
