#!/usr/bin/env python3
"""Checks that the category head's recipe still runs as its README writes it,
without running it (the rebuild takes half an hour): every path the recipe's
scripts join from their own folder exists, the prompts file they read still
holds the categories, and the README's install line names every package the
set scripts look for. A moved source or a new set's package is then found by
the tests, not ten minutes into a rebuild.

  check_recipe.py [ROOT]
"""
import ast
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
FOLDERS = [os.path.join(ROOT, "Tools", "CategoryHead"), os.path.join(ROOT, "Tools", "EvalSet")]
# Programs the rebuild runs beside the packages PACKAGES names.
TOOLS = {"fluidsynth", "timidity", "hydrogen-drumkits-effects", "python3-numpy", "libblas3", "liblapack3"}


def own_folder(node, here_names):
    """Whether an expression is the script's own folder: dirname(abspath(__file__)) or a name bound to it."""
    if isinstance(node, ast.Name):
        return node.id in here_names
    return isinstance(node, ast.Call) and "__file__" in ast.unparse(node) and "dirname" in ast.unparse(node)


def joined_paths(path):
    """(line, path) of every os.path.join(OWN_FOLDER, "literal", ...) in a script."""
    tree = ast.parse(open(path).read(), path)
    here_names = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.Assign) and len(node.targets) == 1 and isinstance(node.targets[0], ast.Name):
            if own_folder(node.value, set()):
                here_names.add(node.targets[0].id)
    found = []
    for node in ast.walk(tree):
        if not (isinstance(node, ast.Call) and ast.unparse(node.func) == "os.path.join" and node.args):
            continue
        rest = node.args[1:]
        if own_folder(node.args[0], here_names) and rest and all(
                isinstance(a, ast.Constant) and isinstance(a.value, str) for a in rest):
            found.append((node.lineno, os.path.join(os.path.dirname(path), *[a.value for a in rest])))
    return found


def main():
    problems = []
    scripts = sorted(os.path.join(folder, name) for folder in FOLDERS for name in os.listdir(folder)
                     if name.endswith(".py") and name != os.path.basename(__file__))
    for script in scripts:
        for line, target in joined_paths(script):
            if not os.path.exists(target):
                problems.append(f"{os.path.relpath(script, ROOT)}:{line}: {os.path.relpath(target, ROOT)} does not exist")

    prompts = os.path.join(ROOT, "Sources", "VelkCore", "Features", "Audio", "ML", "Categories", "CategoryPrompts.cpp")
    if os.path.exists(prompts):
        # The same reading as prompt_eval.program_prompts.
        rows = re.findall(r'\{"([^"]+)",\s*\{([^}]*)\}\}', open(prompts).read())
        if len(rows) < 40:
            problems.append(f"{os.path.relpath(prompts, ROOT)}: the recipe reads {len(rows)} categories from it")

    loso = open(os.path.join(ROOT, "Tools", "CategoryHead", "loso.py")).read()
    packages = set(re.findall(r':\s*"([^"]+)"', re.search(r"PACKAGES = \{(.*?)\}", loso, re.S).group(1))) | TOOLS
    readme = open(os.path.join(ROOT, "Tools", "CategoryHead", "README.md")).read()
    block = re.search(r"```\n(apt-get install .*?)\n[^\n]*clap-install", readme, re.S)
    if not block:
        problems.append("Tools/CategoryHead/README.md: no apt-get install line before the rebuild's commands")
    else:
        listed = set(block.group(1).replace("\\\n", " ").split()[2:])
        for missing in sorted(packages - listed):
            problems.append(f"Tools/CategoryHead/README.md: the install line misses {missing}, which the recipe needs")

    for problem in problems:
        print(problem)
    if problems:
        sys.exit(1)
    print(f"the category head's recipe: {len(scripts)} scripts, their paths and its {len(packages)} packages in order")


if __name__ == "__main__":
    main()
