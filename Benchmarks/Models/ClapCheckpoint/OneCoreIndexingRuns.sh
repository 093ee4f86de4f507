#!/usr/bin/env bash
# Indexing a folder of one-shots with the listening model on one core, ours
# (BM_ClapIndexingOnCores/workers:1, the pipeline's run: decoding, sound
# measures, the mel, the model, the saves) against transformers' ClapModel on
# the same core and files (Tools/ClapReference/index_reference.py, one torch
# thread), in pairs back to back, the order alternating, and prints each run's
# sounds a second, the load average at each, then the minimum and median of
# the pairs' ratios (ours / theirs) against three readings of the reference:
# its whole run as a user would wait for it (`whole`: the interpreter, the
# model's load, decoding, features, the model), its run with the load left
# out (`indexing`: decoding, features, the model) and its model loop alone
# (`loop`).
#
#   OneCoreIndexingRuns.sh BENCHMARKS VENV CHECKPOINT_DIR FOLDER MODELS_DIR [PAIRS] [CORE] [COUNT]
#
# BENCHMARKS is build/ci/Benchmarks/VelkClapCheckpointBenchmarks, VENV the
# environment make_reference.sh makes, CHECKPOINT_DIR the pinned revision's
# files, FOLDER the one-shots (copies), MODELS_DIR a folder with the pack
# installed. PAIRS 3, CORE 8 and COUNT 750 unless given.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
benchmarks=$1 venv=$2 checkpoint=$3 folder=$4 models=$5 pairs=${6:-3} core=${7:-8} count=${8:-750}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
one=(taskset -c "$core" env OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1)
load() { cut -d' ' -f1 /proc/loadavg; }

ours() {
    local before
    before=$(load)
    "${one[@]}" TESSMERE_MODELS_DIR="$models" CLAP_INDEX_FOLDER="$folder" CLAP_INDEX_COUNT="$count" \
        "$benchmarks" --benchmark_filter='BM_ClapIndexingOnCores/workers:1/slot_cores:0/' \
        --benchmark_format=json --benchmark_out="$scratch/ours.json" >/dev/null 2>&1
    /usr/bin/python3 - "$scratch/ours.json" "$before" "$(load)" <<'PY'
import json, sys
row = json.load(open(sys.argv[1]))["benchmarks"][0]
print(f"ours {row['sounds_per_s']:.3f} load {sys.argv[2]}-{sys.argv[3]}")
PY
}

theirs() {
    local before
    before=$(load)
    "${one[@]}" /usr/bin/time -f "%e" -o "$scratch/time" "$venv/bin/python" "$here/../../../Tools/ClapReference/index_reference.py" \
        "$checkpoint" "$folder" "$scratch/theirs.json" --threads 1 --count "$count" >/dev/null 2>&1
    /usr/bin/python3 - "$scratch/theirs.json" "$(cat "$scratch/time")" "$before" "$(load)" <<'PY'
import json, sys
figures = json.load(open(sys.argv[1]))
loop = figures["seconds_per_sound"]["1"]
whole = float(sys.argv[2]) / figures["sounds"]
print(f"theirs {1 / whole:.3f} {1 / (figures['prepare_seconds_per_sound'] + loop):.3f} {1 / loop:.3f} "
      f"load {sys.argv[3]}-{sys.argv[4]}")
PY
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg), core $core, $count sounds"
for pair in $(seq "$pairs"); do
    if ((pair % 2)); then ours; theirs; else theirs; ours; fi
done | tee "$scratch/runs"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/python3 - "$scratch/runs" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
ours = [float(r[1]) for r in rows if r[0] == "ours"]
theirs = [r for r in rows if r[0] == "theirs"]
print(f"ours sounds/s min {min(ours):.2f}, median {statistics.median(ours):.2f}")
for column, name in ((1, "whole"), (2, "indexing"), (3, "loop")):
    values = [float(r[column]) for r in theirs]
    ratios = [o / v for o, v in zip(ours, values)]
    print(f"{name}: theirs median {statistics.median(values):.2f} sounds/s; ratio of pairs min {min(ratios):.2f}, "
          f"median {statistics.median(ratios):.2f}")
PY
