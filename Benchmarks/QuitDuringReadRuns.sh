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
# The second road quits while a first start indexes a folder it was just
# given: each run starts tessmere with a fresh data and cache folder and
# --add-folder FOLDER, presses Ctrl+Q (xdotool) DELAY seconds after the
# window shows (1-3 s, drawn at random per run; DELAY=S fixes it), and
# prints the time from the key to the process's end, with the load then;
# BACKTRACE and STACK_AFTER (default 0.5) as above, counted from the key.
#
#   Benchmarks/QuitDuringReadRuns.sh --indexing PROGRAM FOLDER MODELS_DIR [RUNS]
#
# DATA_DIR holds a library indexed with the listening model of MODELS_DIR
# (velkdev app --library DATA_DIR --add-folder FOLDER --wait idle), so that
# no indexing loads it at the starts; each run opens a copy. The window is
# xcb on the display in DISPLAY. The load average is printed before and
# after.
set -euo pipefail
if [[ ${1:-} == --indexing ]]; then
    shift
    program=$1 folder=$2 models=$3 runs=${4:-12}
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    exec /usr/bin/python3 - "$program" "$folder" "$models" "$runs" "$scratch" <<'PY'
import os, random, shutil, subprocess, sys, time
program, folder, models, runs, scratch = sys.argv[1:]

def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])

def window(pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--class", ""],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None

print("load:", load(), flush=True)
figures = []
for run in range(1, int(runs) + 1):
    for name in ("data", "cache", "config"):
        shutil.rmtree(os.path.join(scratch, name), ignore_errors=True)
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", TESSMERE_DATA_DIR=scratch + "/data",
               TESSMERE_CACHE_DIR=scratch + "/cache", XDG_CACHE_HOME=scratch + "/cache",
               XDG_CONFIG_HOME=scratch + "/config", TESSMERE_MODELS_DIR=models,
               TESSMERE_LAUNCH_GUARD_DIR=scratch + "/guard")
    process = subprocess.Popen([program, "--add-folder", folder], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    shown = None
    while process.poll() is None:
        shown = window(process.pid)
        if shown:
            break
        time.sleep(0.05)
    if not shown:
        print(f"run {run}: no window, status {process.returncode}", flush=True)
        continue
    delay = float(os.environ["DELAY"]) if os.environ.get("DELAY") else random.uniform(1, 3)
    time.sleep(delay)
    # Focused, so the key goes where a user's would (no window manager runs on Xvfb).
    subprocess.run(["xdotool", "windowfocus", "--sync", shown], capture_output=True)
    pressed = time.monotonic()
    subprocess.run(["xdotool", "key", "ctrl+q"], capture_output=True)
    if os.environ.get("BACKTRACE"):
        time.sleep(float(os.environ.get("STACK_AFTER", "0.5")))
        stacks = subprocess.run(["gdb", "-p", str(process.pid), "-batch", "-ex", "thread apply all bt 40"],
                                capture_output=True, text=True).stdout
        with open(f"{os.environ['BACKTRACE']}.{run}", "w") as out:
            out.write(stacks)
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        print(f"run {run}: still running 30 s after the key", flush=True)
        continue
    gone = time.monotonic() - pressed
    figures.append(gone)
    print(f"run {run}: key {delay:.1f} s after the window, gone {gone:.2f} s after the key, "
          f"status {process.returncode}, load {load()}", flush=True)
if figures:
    figures.sort()
    print(f"runs {len(figures)}: min {figures[0]:.2f} s, median {figures[len(figures) // 2]:.2f} s, "
          f"max {figures[-1]:.2f} s")
print("load:", load())
PY
fi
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
