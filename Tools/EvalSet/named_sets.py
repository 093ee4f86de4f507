"""What the sets labelled from their files' names share: a table of regular
expressions matched whole against a name gives its label, the label its kind,
and the labels are written before any audio is copied or rendered."""
import os
import re
import sys

import make_wide_set as wide


def label_of(name, table):
    """The one label whose pattern matches the whole name, or None."""
    found = [label for label, pattern in table.items() if re.fullmatch(pattern, name)]
    if len(found) > 1:
        sys.exit(f"{name} matches {found}: the tables must name one label a file")
    return found[0] if found else None


def files(root, extensions):
    """Every file below root with one of the extensions, relative and sorted."""
    found = []
    for folder, _, names in os.walk(root):
        for name in names:
            if name.lower().endswith(extensions):
                found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


def write_set(out, chosen, kind_of):
    """chosen: (source, name, label, extension, make) in order; each recording
    gets a neutral serial name below OUT/heldout/<kind>/<label>/, the labels go
    to disk first, then make(target) writes each file."""
    entries, jobs = [], []
    for serial, (source, name, label, ext, make) in enumerate(chosen, 1):
        e = wide.add(entries, out, "heldout", kind_of(label), label, f"sound-{serial:04d}{ext}", f"{source}: {name}")
        jobs.append((make, e["path"]))
    wide.write_labels(out, entries)
    for make, target in jobs:
        make(target)
    wide.print_counts(entries)
    return entries
