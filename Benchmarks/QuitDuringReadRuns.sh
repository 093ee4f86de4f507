#!/usr/bin/env bash
# How long a quit takes while the language model's background read of its
# instructions runs: each run starts tessmere on a copy of one library with a
# fresh cache folder (so the read starts at every start), tells it to quit
# once its window lists COUNT samples (--quit-when-listed), and prints the
# time from that line to the process's end. With BACKTRACE=PREFIX, every
# thread's stack is written to PREFIX.RUN STACK_AFTER seconds (default 0.2)
# after the line, by a gdb attached for a moment (that run's figure then
# includes gdb's pause).
#
#   Benchmarks/QuitDuringReadRuns.sh PROGRAM DATA_DIR COUNT MODELS_DIR [RUNS]
#
# DATA_DIR holds a library indexed with the listening model of MODELS_DIR
# (velkdev app --library DATA_DIR --add-folder FOLDER --wait idle), so that
# no indexing loads it at the starts; each run opens a copy. The window is
# xcb on the display in DISPLAY. The load average is printed before and
# after.
set -euo pipefail
program=$1 data=$2 count=$3 models=$4 runs=${5:-12}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

/usr/bin/python3 - "$program" "$data" "$count" "$models" "$runs" "$scratch" <<'PY'
import os, shutil, subprocess, sys, time
program, library, count, models, runs, scratch = sys.argv[1:]

def start(data, cache):
    # The launch guard in the scratch folder: the models folder is only read.
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", TESSMERE_DATA_DIR=data, TESSMERE_CACHE_DIR=cache,
               XDG_CONFIG_HOME=scratch + "/config", TESSMERE_MODELS_DIR=models,
               TESSMERE_LAUNCH_GUARD_DIR=scratch + "/guard")
    return subprocess.Popen([program, "--quit-when-listed", count], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, text=True)

def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])

print("load:", load(), flush=True)
for run in range(1, int(runs) + 1):
    shutil.rmtree(scratch + "/data", ignore_errors=True)
    shutil.rmtree(scratch + "/cache", ignore_errors=True)
    shutil.copytree(library, scratch + "/data", symlinks=True)
    process = start(scratch + "/data", scratch + "/cache")
    listed = None
    for line in process.stdout:
        if " lists " in line:
            listed = time.monotonic()
            if os.environ.get("BACKTRACE"):
                time.sleep(float(os.environ.get("STACK_AFTER", "0.2")))
                stacks = subprocess.run(["gdb", "-p", str(process.pid), "-batch", "-ex", "thread apply all bt 40"],
                                        capture_output=True, text=True).stdout
                with open(f"{os.environ['BACKTRACE']}.{run}", "w") as out:
                    out.write(stacks)
            break
    process.stdout.close()
    process.wait()
    ended = time.monotonic()
    if listed is None:
        print(f"run {run}: never listed, status {process.returncode}", flush=True)
    else:
        print(f"run {run}: gone {ended - listed:.2f} s after the list, status {process.returncode}", flush=True)
print("load:", load())
PY
