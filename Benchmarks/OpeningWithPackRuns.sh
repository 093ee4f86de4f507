#!/usr/bin/env bash
# Opens one indexed library with the models folder at a pack and at an empty
# folder in turn, each run quitting once its window lists COUNT samples
# (--quit-when-listed), and prints each run's wall time, processor time
# (user + system) and peak memory, then the medians and their ratios: the
# open without the pack is the reference in the same run.
#
#   Benchmarks/OpeningWithPackRuns.sh PROGRAM DATA_DIR COUNT MODELS_DIR [RUNS]
#
# The library is copied first (an opening may write to it) and opened once
# with the pack before the runs: a library the pack has not yet sorted into
# moods and categories does that once, and every later opening finds it done.
# The load average is printed before and after.
set -euo pipefail
program=$1 data=$2 count=$3 models=$4 runs=${5:-5}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/no-models" "$scratch/config"
cp -a "$data" "$scratch/library"

once() {
    local label=$1 folder=$2
    /usr/bin/time -f "$label %e %U %S %M" -o "$scratch/time" \
        env QT_QPA_PLATFORM=offscreen TESSMERE_DATA_DIR="$scratch/library" XDG_CONFIG_HOME="$scratch/config" \
        TESSMERE_MODELS_DIR="$folder" "$program" --quit-when-listed "$count" >/dev/null 2>&1 || true
    tail -n 1 "$scratch/time"
}

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "settling: $(once pack "$models")"
for _ in $(seq "$runs"); do
    once pack "$models"
    once none "$scratch/no-models"
done | tee "$scratch/runs" | awk '{printf "%s wall %s s, processor %.2f s, peak %d MB\n", $1, $2, $3 + $4, $5 / 1024}'
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/python3 - "$scratch/runs" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
def median(label, column):
    values = [float(r[2]) + float(r[3]) if column == "cpu" else float(r[column]) for r in rows if r[0] == label]
    return statistics.median(values)
for name, column in (("wall", 1), ("processor", "cpu"), ("peak memory", 4)):
    pack, none = median("pack", column), median("none", column)
    print(f"{name}: with the pack {pack:.3g}, without {none:.3g}, ratio {pack / none:.2f}")
PY
