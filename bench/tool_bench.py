"""The kestravane tool on 10^7 rows of time and close, against the pandas
pipeline a user would write, and its peak memory at 10^7 and 10^8 rows.

  tool      kestravane oscillator --short-period 10 --ratio 4 big.csv -o out.csv
  pandas    read_csv, two lfilter calls and numpy for the oscillator, to_csv:
            the module's filter in float64, started as the module starts it
            (zeros at rows 0 to 3, then the recursion over the second
            differences from row 4), so that it computes the same series; its
            largest difference from the tool's values, relative to the
            largest of those, is reported beside its time
  memory    ru_maxrss of the tool on the file (10^7 rows) and on 10^8 rows
            generated on the fly into its standard input

usage: tool_bench.py TOOL GENERATOR WORK_DIR; prints one JSON object.
"""
import json
import os
import statistics
import subprocess
import sys
import time

import numpy as np
import pandas as pd

TOOL, GENERATOR, WORK = sys.argv[1:4]

PANDAS = """
import sys, numpy as np, pandas as pd
from scipy.signal import lfilter
sys.path.insert(0, {bench!r})
from scipy_baseline import coefficients
frame = pd.read_csv(sys.argv[1])
x = frame["close"].to_numpy()
second_difference = np.diff(x, 2)[2:]
def high_pass(period):
    b, a = coefficients(period)
    return np.concatenate([np.zeros(4), lfilter(b[:1], a, second_difference)])
d = high_pass(40) - high_pass(10)
m = np.mean(d[:100] ** 2)
frame["oscillator"] = d / (m if m != 0 else 1.0)
frame.to_csv(sys.argv[2], index=False)
"""

# Started from a small process, since a child's ru_maxrss counts the process
# it was forked from.
MEMORY = """
import resource, subprocess, sys
command = sys.argv[1:]
if command[0] == "--pipe":
    generator = subprocess.Popen([command[1], command[2]], stdout=subprocess.PIPE)
    tool = subprocess.Popen(command[3:], stdin=generator.stdout, stdout=subprocess.DEVNULL)
    generator.stdout.close()
    assert tool.wait() == 0 and generator.wait() == 0
else:
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
"""


def seconds(command, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def peak_kib(arguments):
    run = subprocess.run([sys.executable, "-S", "-c", MEMORY] + arguments, capture_output=True, text=True,
                         check=True)
    return int(run.stdout)


def main():
    os.makedirs(WORK, exist_ok=True)
    big = os.path.join(WORK, "big.csv")
    with open(big, "wb") as f:
        subprocess.run([GENERATOR, "10000000"], stdout=f, check=True)
    size = os.path.getsize(big)
    oscillator = [TOOL, "oscillator", "--short-period", "10", "--ratio", "4"]
    tool = seconds(oscillator + [big, "-o", os.path.join(WORK, "out.csv")], 7)
    pandas = seconds([sys.executable, "-c", PANDAS.format(bench=os.path.dirname(__file__)), big,
                      os.path.join(WORK, "pandas.csv")], 3)
    result = {
        "bytes": size,
        "tool_seconds": tool,
        "pandas_seconds": pandas,
        "peak_kib_1e7": peak_kib(oscillator + [big, "-o", os.devnull]),
        "peak_kib_1e8": peak_kib(["--pipe", GENERATOR, "100000000"] + oscillator + ["-o", os.devnull]),
    }
    # The same series from both: the last column of each output.
    tool_values = pd.read_csv(os.path.join(WORK, "out.csv")).iloc[:, -1].to_numpy()
    pandas_values = pd.read_csv(os.path.join(WORK, "pandas.csv")).iloc[:, -1].to_numpy()
    result["pandas_relative_difference"] = float(np.max(np.abs(pandas_values - tool_values)) /
                                                 np.max(np.abs(tool_values)))
    for name in ("big.csv", "out.csv", "pandas.csv"):
        os.remove(os.path.join(WORK, name))
    json.dump(result, sys.stdout)


if __name__ == "__main__":
    main()
