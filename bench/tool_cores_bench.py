"""The kestravane tool on every core, on many series and on sweeps, each
against the same tool on one series, one setting or one thread: medians of
runs of `highpass --period 20` over 10^7 generated rows (one-thread runs
pinned to CPU, all-thread runs free).

  threads    --threads 1 and the default (every processor) to a file, and
             through a pipe in and out
  by         --by symbol over 10^7 rows of 1,000 symbols interleaved by
             time, against one series of 10^7 rows, on one thread and all
  sweep      --period 10,20,...,1280 (8 periods) against one period, on one
             thread and all, each to a file and to /dev/null, the runs of
             the two interleaved; and the time to write as many bytes as
             each writes into a new file, 1 MiB a write, its blocks
             allocated first (what bounds a run to a file, however fast the
             tool)
  memory     peak resident memory with every thread, 10^8 rows through a
             pipe

A run to a file writes a file that did not exist: the output of the run
before is removed first, outside the timing. Replacing a file costs more
than the tool's own work can show: the kernel frees the old file's cached
pages inside the rename (0.1 to 0.4 s for the 0.2 GB of one period's
output). The runs that replace one are shown too, as such.

usage: tool_cores_bench.py TOOL GENERATOR WORK_DIR CPU; prints one JSON object.
"""
import json
import os
import resource
import statistics
import subprocess
import sys
import time

TOOL, GENERATOR, WORK, CPU = sys.argv[1:5]
ONE_CPU = ["taskset", "-c", CPU]


def run_once(command, stdin=None):
    start = time.perf_counter()
    if stdin:
        with open(stdin, "rb") as f:
            feed = subprocess.Popen(["cat"], stdin=f, stdout=subprocess.PIPE)
            tool = subprocess.Popen(command, stdin=feed.stdout, stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL)
            feed.stdout.close()
            drain = subprocess.run(["cat"], stdin=tool.stdout, stdout=subprocess.DEVNULL)
            assert tool.wait() == 0 and feed.wait() == 0 and drain.returncode == 0
    else:
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def remove(path):
    if path and os.path.exists(path):
        os.remove(path)


def seconds(command, repeat=5, stdin=None, fresh=None):
    """The median of `repeat` runs; `fresh`: a file removed before each."""
    times = []
    for _ in range(repeat):
        remove(fresh)
        times.append(run_once(command, stdin))
    return statistics.median(times)


def write_floor(path, size):
    """Seconds to write `size` bytes into a new file at `path`, 1 MiB a
    write, its blocks allocated first (as the tool allocates them ahead)."""
    remove(path)
    block = b"0" * (1 << 20)
    start = time.perf_counter()
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644)
    try:
        os.posix_fallocate(fd, 0, size)
    except OSError:
        pass
    left = size
    while left > 0:
        left -= os.write(fd, block[:min(left, len(block))])
    os.close(fd)
    return time.perf_counter() - start


def interleaved(runs, repeat=5):
    """Medians of named runs taken in turn, `repeat` rounds: each a function
    that returns its seconds."""
    times = {name: [] for name in runs}
    for _ in range(repeat):
        for name, run in runs.items():
            times[name].append(run())
    return {name: statistics.median(t) for name, t in times.items()}


MEMORY = """
import resource, subprocess, sys
generator = subprocess.Popen([sys.argv[1], sys.argv[2]], stdout=subprocess.PIPE)
tool = subprocess.Popen(sys.argv[3:], stdin=generator.stdout, stdout=subprocess.DEVNULL)
generator.stdout.close()
assert tool.wait() == 0 and generator.wait() == 0
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
"""


def main():
    os.makedirs(WORK, exist_ok=True)
    one, many = os.path.join(WORK, "one.csv"), os.path.join(WORK, "symbols.csv")
    with open(one, "wb") as f:
        subprocess.run([GENERATOR, "10000000"], stdout=f, check=True)
    with open(many, "wb") as f:
        subprocess.run([GENERATOR, "10000000", "1000"], stdout=f, check=True)
    out = os.path.join(WORK, "out.csv")
    high_pass = [TOOL, "highpass", "--period", "20"]
    sweep = [TOOL, "highpass", "--period", "10,20,40,80,160,320,640,1280"]
    single = ["--threads", "1"]
    floor = os.path.join(WORK, "floor.bin")
    result = {
        "one_thread_file": seconds(ONE_CPU + high_pass + single + [one, "-o", out], fresh=out),
        "all_threads_file_replacing": seconds(high_pass + [one, "-o", out]),
        "one_thread_pipe": seconds(ONE_CPU + high_pass + single, stdin=one),
        "all_threads_pipe": seconds(high_pass, stdin=one),
        "by_one_thread": seconds(ONE_CPU + high_pass + single + ["--by", "symbol", many, "-o", out], fresh=out),
        "by_all_threads": seconds(high_pass + ["--by", "symbol", many, "-o", out], fresh=out),
        "sweep_one_thread": seconds(ONE_CPU + sweep + single + [one, "-o", out], 3, fresh=out),
        "processors": len(os.sched_getaffinity(0)),
    }
    # The bytes each writes, for the write floor.
    sizes = {}
    for name, command in (("one", high_pass), ("sweep", sweep)):
        remove(out)
        subprocess.run(command + [one, "-o", out], check=True, stderr=subprocess.DEVNULL)
        sizes[name] = os.path.getsize(out)
    fresh = lambda command: (lambda: (remove(out), run_once(command + [one, "-o", out]))[1])
    result.update(interleaved({
        "all_threads_file": fresh(high_pass),
        "sweep_all_threads": fresh(sweep),
        "all_threads_null": lambda: run_once(high_pass + [one, "-o", os.devnull]),
        "sweep_all_threads_null": lambda: run_once(sweep + [one, "-o", os.devnull]),
        "sweep_all_threads_replacing": lambda: run_once(sweep + [one, "-o", out]),
        "write_floor_one": lambda: write_floor(floor, sizes["one"]),
        "write_floor_sweep": lambda: write_floor(floor, sizes["sweep"]),
    }))
    result["output_bytes_one"], result["output_bytes_sweep"] = sizes["one"], sizes["sweep"]
    run = subprocess.run([sys.executable, "-S", "-c", MEMORY, GENERATOR, "100000000"] + high_pass,
                         capture_output=True, text=True, check=True)
    result["peak_kib_1e8_all_threads"] = int(run.stdout)
    for path in (one, many, out, floor):
        remove(path)
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
