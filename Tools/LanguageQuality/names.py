#!/usr/bin/env python3
"""Counts what `velkdev language-set CHECKPOINT set.json --only sets` printed
for the collection names of the fixed set: names kept, names that name the
sounds' kind (the program's own rule, CollectionWords::namesKind: a word of a
set's category, or an instrument or source word the sounds' names or
categories also name), the fixed answer for no name, and names or raw answers
that copy the brief's wording. The labels are those the brief used or uses,
fixed before any answer was read.

Usage: names.py LANGUAGE_SET_OUTPUT.jsonl
"""
import json
import re
import statistics
import sys

# What the brief said or says around the sounds; a name holding one copies it.
LABELS = ["moods:", "their names", "what they are", "they are", "they feel", "what the analysis", "a collection of", "their files"]


def copies_label(text, categories):
    lower = text.lower()
    if ":" in lower or any(label in lower for label in LABELS):
        return True
    # "Kick. Moods": a category word closing a copied sentence.
    return any(re.search(r"\b" + re.escape(c.lower()) + r"\.\s", lower + " ") for c in categories)


def main(path):
    rows = [json.loads(line) for line in open(path) if line.strip().startswith('{"set"')]
    sets = json.load(open(__file__.replace("names.py", "set.json")))["sets"]
    categories = {s["title"]: sorted({x["category"] for x in s["sounds"] if x.get("category")}) for s in sets}
    kept = [r for r in rows if r.get("name")]
    print(f"| set | answer | name | names the kind |")
    print(f"|---|---|---|---|")
    for r in rows:
        answer = r["answer"].strip().replace("\n", " / ").replace("|", "\\|")
        print(f"| {r['set']} | {answer} | {r.get('name') or '(none)'} | {'yes' if r.get('names_kind') else 'no'} |")
    print()
    print(f"sets {len(rows)}; names kept {len(kept)}; naming the kind {sum(1 for r in rows if r.get('names_kind'))}; "
          f"'No name' said {sum(1 for r in rows if r.get('no_name_said'))}; "
          f"kept names copying a label {sum(1 for r in kept if copies_label(r['name'], categories[r['set']]))}; "
          f"raw answers copying a label {sum(1 for r in rows if copies_label(r['answer'], categories[r['set']]))}")
    totals = [r["total_s"] for r in rows]
    firsts = [r["first_token_s"] for r in rows]
    print(f"answer time median {statistics.median(totals):.2f} s (max {max(totals):.2f}); first token median "
          f"{statistics.median(firsts):.2f} s; tokens median {statistics.median(r['tokens'] for r in rows)}")


if __name__ == "__main__":
    main(sys.argv[1])
