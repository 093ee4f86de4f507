#!/usr/bin/env bash
# Opens one indexed library to its list with the program and with the bare
# Qt list of the same file's sounds (VelkQtListReference), in turn, each run
# ending once its window lists COUNT sounds, and prints each run's time from
# launch to its line saying so (the list on the screen), its wall time to the
# end and its processor time, then the minimum and median of the ratios of
# the pairs.
# Before the runs, each program's shared objects and relocations
# (LD_DEBUG=statistics) and the load average; the load average again after.
#
#   Benchmarks/ListOpeningRuns.sh PROGRAM REFERENCE DATA_DIR COUNT [RUNS] [CORES]
#
# CORES (a taskset list, say 10-11) pins both. Both run on QT_QPA_PLATFORM
# (offscreen unless set; xcb with DISPLAY at an Xvfb is nearer a desktop). The library is copied first
# (an opening may write to it) and opened once before the runs.
set -euo pipefail
program=$1 reference=$2 data=$3 count=$4 runs=${5:-5} cores=${6:-}
platform=${QT_QPA_PLATFORM:-offscreen}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/no-models" "$scratch/config"
cp -a "$data" "$scratch/library"
pin=()
[[ -n "$cores" ]] && pin=(taskset -c "$cores")
program_road=(env QT_QPA_PLATFORM="$platform" TESSMERE_DATA_DIR="$scratch/library" XDG_CONFIG_HOME="$scratch/config"
              TESSMERE_MODELS_DIR="$scratch/no-models" "$program" --quit-when-listed "$count")
reference_road=(env QT_QPA_PLATFORM="$platform" "$reference" "$scratch/library/library.sqlite" "$count")
once() {
    local label=$1 start listed
    shift
    start=$(date +%s.%N)
    listed=$("${pin[@]}" /usr/bin/time -f "%e %U %S" -o "$scratch/time" "$@" 2>/dev/null |
        while IFS= read -r line; do
            case $line in *" lists "* | "listed "*) date +%s.%N ;; esac
        done) || true
    echo "$label $(tail -n 1 "$scratch/time") $(awk -v s="$start" -v e="${listed:-0}" 'BEGIN { printf "%.3f", (e > 0 ? e - s : -1) }')"
}
objects() {
    echo "$(LD_TRACE_LOADED_OBJECTS=1 "$1" | wc -l) shared objects, $(shift; LD_DEBUG=statistics "$@" 2>&1 >/dev/null |
        awk '/final number of relocations:/ {r = $NF} END {print r}') relocations"
}
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "program: $(objects "$program" "${program_road[@]}")"
echo "reference: $(objects "$reference" "${reference_road[@]}")"
echo "settling: $(once program "${program_road[@]}") / $(once reference "${reference_road[@]}")"
for _ in $(seq "$runs"); do
    once program "${program_road[@]}"
    once reference "${reference_road[@]}"
done | tee "$scratch/runs" | awk '{printf "%s list %s s, wall %s s, processor %.2f s\n", $1, $5, $2, $3 + $4}'
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/python3 - "$scratch/runs" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
program = [r for r in rows if r[0] == "program"]
reference = [r for r in rows if r[0] == "reference"]
for name, value in (("list", lambda r: float(r[4])), ("wall", lambda r: float(r[1])),
                    ("processor", lambda r: float(r[2]) + float(r[3]))):
    ratios = [value(p) / value(q) for p, q in zip(program, reference)]
    print(f"{name}: program median {statistics.median(map(value, program)):.3f} s, reference "
          f"{statistics.median(map(value, reference)):.3f} s; ratio of pairs min {min(ratios):.2f}, "
          f"median {statistics.median(ratios):.2f}")
PY
