#!/bin/sh
# Makes a throwaway venv on Debian's python3-torch with transformers, then runs
# reference.py with the given arguments (first the checkpoint folder).
set -e
venv="${LANGUAGE_REFERENCE_VENV:-/tmp/language-reference-venv}"
if [ ! -x "$venv/bin/python" ]; then
    /usr/bin/python3 -m venv --system-site-packages "$venv"
    # The last transformers release that still runs on Debian's torch 1.13.
    "$venv/bin/pip" install -q "transformers<4.50" jinja2
fi
exec "$venv/bin/python" "$(dirname "$0")/reference.py" "$@"
