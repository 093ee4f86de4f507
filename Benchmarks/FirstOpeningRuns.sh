#!/usr/bin/env bash
# A folder's first open against opening the same library again, in turn:
# the first with a fresh data folder and --add-folder FOLDER, the second on
# the data folder the first left. Each run quits once its window lists COUNT
# samples (--quit-when-listed) and prints the time from launch to that line
# (the list), the wall time to the end, processor time (user + system) and
# peak memory. Only the ratios mean anything on a shared machine.
#
#   Benchmarks/FirstOpeningRuns.sh BUILD/tessmere FOLDER COUNT [RUNS] [MODELS_DIR]
#
# MODELS_DIR (default: an empty folder) is the models folder both runs see.
# The load average is printed before and after.
set -euo pipefail
program=$1 folder=$2 count=$3 runs=${4:-5}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
models=${5:-$scratch/no-models}
mkdir -p "$scratch/no-models"

once() {
    local label=$1 data=$2
    shift 2
    local start listed
    start=$(date +%s.%N)
    listed=$(/usr/bin/time -f "wall %e s, processor %U + %S s, peak %M KB" -o "$scratch/time" \
        env QT_QPA_PLATFORM=offscreen TESSMERE_DATA_DIR="$data" XDG_CONFIG_HOME="$scratch/config" \
        TESSMERE_MODELS_DIR="$models" "$program" "$@" --quit-when-listed "$count" 2>/dev/null |
        while IFS= read -r line; do
            case $line in *" lists "*) date +%s.%N ;; esac
        done) || true
    if [[ -n $listed ]]; then
        echo "$label list $(awk -v s="$start" -v e="$listed" 'BEGIN { printf "%.2f", e - s }') s, $(cat "$scratch/time")"
    else
        echo "$label never listed $count samples, $(cat "$scratch/time")"
    fi
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq "$runs"); do
    rm -rf "$scratch/config" "$scratch/data"
    mkdir -p "$scratch/config" "$scratch/data"
    once first "$scratch/data" --add-folder "$folder"
    once second "$scratch/data"
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
