"""The kestravane tool on every core, on many series and on sweeps, each
against the same tool on one series, one setting or one thread: medians of
runs of `highpass --period 20` over 10^7 generated rows (one-thread runs
pinned to CPU, all-thread runs free).

  threads    --threads 1 and the default (every processor) to a file, and
             through a pipe in and out
  by         --by symbol over 10^7 rows of 1,000 symbols interleaved by
             time, against one series of 10^7 rows, on one thread and all
  sweep      --period 10,20,...,1280 (8 periods) against one period, on one
             thread and all
  memory     peak resident memory with every thread, 10^8 rows through a
             pipe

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


def seconds(command, repeat=5, stdin=None):
    times = []
    for _ in range(repeat):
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
        times.append(time.perf_counter() - start)
    return statistics.median(times)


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
    result = {
        "one_thread_file": seconds(ONE_CPU + high_pass + single + [one, "-o", out]),
        "all_threads_file": seconds(high_pass + [one, "-o", out]),
        "one_thread_pipe": seconds(ONE_CPU + high_pass + single, stdin=one),
        "all_threads_pipe": seconds(high_pass, stdin=one),
        "by_one_thread": seconds(ONE_CPU + high_pass + single + ["--by", "symbol", many, "-o", out]),
        "by_all_threads": seconds(high_pass + ["--by", "symbol", many, "-o", out]),
        "sweep_one_thread": seconds(ONE_CPU + sweep + single + [one, "-o", out], 3),
        "sweep_all_threads": seconds(sweep + [one, "-o", out], 3),
        "processors": len(os.sched_getaffinity(0)),
    }
    run = subprocess.run([sys.executable, "-S", "-c", MEMORY, GENERATOR, "100000000"] + high_pass,
                         capture_output=True, text=True, check=True)
    result["peak_kib_1e8_all_threads"] = int(run.stdout)
    for path in (one, many, out):
        os.remove(path)
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
