"""Helpers the benchmark scripts share: best-of timing, peak-memory metering, worker processes
and the bits of the printed tables. Imported as `_common`, which resolves both from the repository
root and from inside bench/ because Python puts a script's own folder first on the path."""

import gc
import json
import subprocess
import sys
import time


def best_seconds(call, repeat):
    """The shortest wall time of `repeat` calls."""
    best = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        call()
        best = min(best, time.perf_counter() - start)
    return best


def status_kib(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise RuntimeError(f"{field} not found in /proc/self/status")


class Meter:
    """Wall time and peak resident growth of one phase."""

    def __enter__(self):
        gc.collect()
        self.baseline = status_kib("VmRSS")
        with open("/proc/self/clear_refs", "w") as clear:
            clear.write("5")  # resets the peak resident set to the current one
        self.start = time.perf_counter()
        return self

    def __exit__(self, *exc):
        self.figures = {"seconds": time.perf_counter() - self.start,
                        "mib": max(status_kib("VmHWM") - self.baseline, 0) / 1024}


def run_json_worker(script, args, what):
    """Runs `script` with `args` in a fresh Python process and returns the JSON it prints; a failed
    worker ends the benchmark with its error output, named by `what`."""
    completed = subprocess.run([sys.executable, script, *map(str, args)], capture_output=True, text=True)
    if completed.returncode != 0:
        raise SystemExit(f"{what} failed:\n{completed.stderr}")
    return json.loads(completed.stdout)


def optional_import(name):
    """The module, or None when it is not installed."""
    try:
        return __import__(name)
    except ImportError:
        return None


def fmt_ratio(peer, ours):
    return f"{peer / ours:.2f}x" if ours > 0 else "-"


def print_header(header):
    print(header)
    print("-" * len(header))


def print_missing(name):
    print(f"{name} is not installed: its column is skipped (pip install {name} to add it).")
