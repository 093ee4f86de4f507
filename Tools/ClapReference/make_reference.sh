#!/bin/sh
# Makes a throwaway virtual environment over Debian's python3-torch, installs
# transformers into it and runs clap_reference.py with the given arguments:
#   make_reference.sh CHECKPOINT_DIR Tests/ClapCheckpointTests/clap_reference.json
#   make_reference.sh CHECKPOINT_DIR figures.json --bench CORES
# CHECKPOINT_DIR holds the pinned revision's files (the network test's cache:
# ~/.cache/tessmere-tests/hub/laion--clap-htsat-fused/<revision>).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
venv=$(mktemp -d)
trap 'rm -rf "$venv"' EXIT
/usr/bin/python3 -m venv --system-site-packages "$venv"
# 4.36 is the newest transformers that runs on Debian's torch 1.13.
"$venv/bin/pip" install -q "transformers==4.36.2" "soxr==1.2.0"
"$venv/bin/python" "$here/clap_reference.py" "$@"
