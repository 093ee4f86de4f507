#!/usr/bin/env bash
# How long a quit takes while the language model's background read of its
# instructions runs: each run starts tessmere on a copy of one library with a
# fresh cache folder (so the read starts at every start), tells it to quit
# once its window lists COUNT samples (--quit-when-listed), and prints the
# time from that line to the process's end. With BACKTRACE=PREFIX, every
# thread's stack is written to PREFIX.RUN STACK_AFTER seconds (default 0.2)
# after the line, by a gdb attached for a moment, if the process still runs
# then (that run's figure includes the wait and gdb's pause).
#
#   Benchmarks/QuitDuringReadRuns.sh PROGRAM DATA_DIR COUNT MODELS_DIR [RUNS]
#
# The second road quits while a first start indexes a folder it was just
# given: each run starts tessmere with a fresh data and cache folder and
# --add-folder FOLDER, presses Ctrl+Q (xdotool) DELAY seconds after the
# window shows (1-3 s, drawn at random per run; DELAY=S fixes it), and
# prints the time from the key to the process's end, with the load then;
# BACKTRACE and STACK_AFTER (default 0.5) as above, counted from the key;
# with HANG=PREFIX, a run still going 30 s after the key has its stacks
# written to PREFIX.RUN before it is killed.
#
#   Benchmarks/QuitDuringReadRuns.sh --indexing PROGRAM FOLDER MODELS_DIR [RUNS]
#
# DATA_DIR holds a library indexed with the listening model of MODELS_DIR
# (velkdev app --library DATA_DIR --add-folder FOLDER --wait idle), so that
# no indexing loads it at the starts; each run opens a copy. The window is
# xcb on the display in DISPLAY. The load average is printed before and
# after.
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

/usr/bin/python3 - "$scratch" "$@" <<'PY'
import os, random, shutil, subprocess, sys, time
scratch, arguments = sys.argv[1], sys.argv[2:]
indexing = arguments[:1] == ["--indexing"]
if indexing:
    program, folder, models = arguments[1:4]
    runs = arguments[4] if len(arguments) > 4 else "12"
else:
    program, library, count, models = arguments[:4]
    runs = arguments[4] if len(arguments) > 4 else "12"

def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])

def environment():
    # The launch guard in the scratch folder: the models folder is only read.
    return dict(os.environ, QT_QPA_PLATFORM="xcb", TESSMERE_DATA_DIR=scratch + "/data",
                TESSMERE_CACHE_DIR=scratch + "/cache", XDG_CACHE_HOME=scratch + "/cache",
                XDG_CONFIG_HOME=scratch + "/config", TESSMERE_MODELS_DIR=models,
                TESSMERE_LAUNCH_GUARD_DIR=scratch + "/guard")

def stacks(process, run, after):
    if not os.environ.get("BACKTRACE"):
        return
    time.sleep(float(os.environ.get("STACK_AFTER", after)))
    # A process already ended (not reaped yet) has no stacks: none written, and no gdb pause in its figure.
    try:
        with open(f"/proc/{process.pid}/stat") as f:
            if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                return
    except (OSError, IndexError):
        return
    found = subprocess.run(["gdb", "-p", str(process.pid), "-batch", "-ex", "thread apply all bt 40"],
                           capture_output=True, text=True).stdout
    with open(f"{os.environ['BACKTRACE']}.{run}", "w") as out:
        out.write(found)

def windows(pid):
    # Every condition at once (--all): alone, --class "" matches every window, the display's root first,
    # which is "shown" before the program's window is, and takes the key if that is not there yet.
    return subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--class", ""],
                          capture_output=True, text=True).stdout.split()

def window(pid):
    found = windows(pid)
    return found[0] if found else None

def quitWhenListed(run):
    shutil.copytree(library, scratch + "/data", symlinks=True)
    process = subprocess.Popen([program, "--quit-when-listed", count], env=environment(), stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    listed = None
    for line in process.stdout:
        if " lists " in line:
            listed = time.monotonic()
            stacks(process, run, "0.2")
            break
    process.stdout.close()
    process.wait()
    if listed is None:
        print(f"run {run}: never listed, status {process.returncode}", flush=True)
        return None
    gone = time.monotonic() - listed
    print(f"run {run}: gone {gone:.2f} s after the list, status {process.returncode}", flush=True)
    return gone

def quitWhileIndexing(run):
    process = subprocess.Popen([program, "--add-folder", folder], env=environment(), stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    shown = None
    while process.poll() is None and not shown:
        shown = window(process.pid)
        if not shown:
            time.sleep(0.05)
    if not shown:
        print(f"run {run}: no window, status {process.returncode}", flush=True)
        return None
    delay = float(os.environ["DELAY"]) if os.environ.get("DELAY") else random.uniform(1, 3)
    time.sleep(delay)
    # Focused, so the key goes where a user's would (no window manager runs on Xvfb).
    subprocess.run(["xdotool", "windowfocus", "--sync", shown], capture_output=True)
    pressed = time.monotonic()
    subprocess.run(["xdotool", "key", "ctrl+q"], capture_output=True)
    stacks(process, run, "0.5")
    try:
        process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        if os.environ.get("HANG"):
            found = subprocess.run(["gdb", "-p", str(process.pid), "-batch", "-ex", "thread apply all bt 40"],
                                   capture_output=True, text=True).stdout
            with open(f"{os.environ['HANG']}.{run}", "w") as out:
                out.write(found)
        # A window still shown means the key never reached it; none, a closing that waits.
        shown_now = windows(process.pid)
        names = [subprocess.run(["xdotool", "getwindowname", w], capture_output=True, text=True).stdout.strip()
                 for w in shown_now]
        still = f"the windows still shown: {names} (the key went to {shown})" if shown_now else "no window"
        process.kill()
        process.wait()
        print(f"run {run}: still running 30 s after the key, {still}", flush=True)
        return None
    gone = time.monotonic() - pressed
    print(f"run {run}: key {delay:.1f} s after the window, gone {gone:.2f} s after the key, "
          f"status {process.returncode}, load {load()}", flush=True)
    return gone

print("load:", load(), flush=True)
figures = []
for run in range(1, int(runs) + 1):
    for name in ("data", "cache", "config"):
        shutil.rmtree(os.path.join(scratch, name), ignore_errors=True)
    gone = quitWhileIndexing(run) if indexing else quitWhenListed(run)
    if gone is not None:
        figures.append(gone)
if figures:
    figures.sort()
    print(f"runs {len(figures)}: min {figures[0]:.2f} s, median {figures[len(figures) // 2]:.2f} s, "
          f"max {figures[-1]:.2f} s, over 1 s: {sum(1 for f in figures if f > 1)}")
print("load:", load())
PY
