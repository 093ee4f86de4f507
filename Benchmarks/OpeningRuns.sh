#!/usr/bin/env bash
# Opens an indexed library with two builds of the program in turn, each
# quitting once its window lists COUNT samples (--quit-when-listed), and
# prints each run's wall time, processor time (user + system) and peak
# memory. The second build is the first's reference in the same run: only
# the ratios mean anything on a shared machine.
#
#   Benchmarks/OpeningRuns.sh BUILD_A/tessmere BUILD_B/tessmere DATA_DIR COUNT [RUNS] [MODELS_DIR]
#
# MODELS_DIR (default: an empty folder) is the models folder both runs see;
# the configuration folder is a fresh one of this script's. The load average
# is printed before and after.
set -euo pipefail
a=$1 b=$2 data=$3 count=$4 runs=${5:-5}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
models=${6:-$scratch/no-models}
mkdir -p "$scratch/no-models" "$scratch/config"

once() {
    local label=$1 program=$2
    /usr/bin/time -f "$label wall %e s, processor %U + %S s, peak %M KB" -o "$scratch/time" \
        env QT_QPA_PLATFORM=offscreen TESSMERE_DATA_DIR="$data" XDG_CONFIG_HOME="$scratch/config" \
        TESSMERE_MODELS_DIR="$models" "$program" --quit-when-listed "$count" >/dev/null 2>&1 || true
    cat "$scratch/time"
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for _ in $(seq "$runs"); do
    once A "$a"
    once B "$b"
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
