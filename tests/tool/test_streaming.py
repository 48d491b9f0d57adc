"""The kestravane tool on long streams and the response command.

The tool runs with KESTRAVANE_TOOL; its results are checked bit for bit
against the module through the Python package, and its memory through
getrusage in a process of its own.
"""
import fcntl
import os
import select
import subprocess
import sys
import time

import numpy as np
import pytest

import kestravane

TOOL = os.environ["KESTRAVANE_TOOL"]
# The tool holds one record, a read buffer and a write buffer of 1 MiB each,
# the chart's bins and at most 100 held rows: its peak resident memory does
# not depend on the input's size. The bound leaves room for the loader and
# the C++ run time.
MEMORY_BOUND_KIB = 24 * 1024


def pipe_max_size():
    with open("/proc/sys/fs/pipe-max-size") as f:
        return int(f.read())


def prices(n, seed):
    steps = np.random.default_rng(seed).integers(-30, 31, size=n)
    return (10000 + np.cumsum(steps)) / 100.0


def csv_bytes(values):
    lines = [f"{i},{v:.2f}\n" for i, v in enumerate(values)]
    return ("t,close\n" + "".join(lines)).encode()


def peak_memory_kib(arguments, feed_rows):
    """The tool's peak resident memory with `feed_rows` generated rows on its
    standard input. A child's ru_maxrss includes the memory of the process it
    was forked from, so the tool is started by a small Python process that
    imports nothing big and generates the rows itself."""
    script = f"""
import resource, subprocess
tool = subprocess.Popen({[TOOL] + arguments!r}, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
tool.stdin.write(b"t,close\\n")
price = 10000
for start in range(0, {feed_rows}, 10000):
    rows = []
    for i in range(start, start + 10000):
        price += (i * 7919) % 61 - 30
        rows.append(f"{{i}},{{price // 100}}.{{price % 100:02d}}\\n")
    tool.stdin.write("".join(rows).encode())
tool.stdin.close()
assert tool.wait() == 0
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
"""
    run = subprocess.run([sys.executable, "-S", "-c", script], capture_output=True, text=True, check=True)
    return int(run.stdout)


@pytest.mark.parametrize("arguments, compute", [
    (["highpass", "--period", "20"], lambda x: kestravane.high_pass(x, 20)),
    (["oscillator", "--short-period", "10", "--ratio", "4"], lambda x: kestravane.oscillator(x, 10, 4)),
])
def test_two_million_rows_through_a_pipe_are_the_module_bits(tmp_path, arguments, compute):
    values = prices(2_000_000, seed=1)
    run = subprocess.run([TOOL] + arguments + ["--svg", str(tmp_path / "chart.svg")],
                         input=csv_bytes(values), capture_output=True, check=True)
    table = np.loadtxt(run.stdout.decode().splitlines()[1:], delimiter=",", dtype=np.float64)
    inputs = table[:, 1].astype(np.float32)
    results = table[:, 2].astype(np.float32)  # shortest round-trip decimals read back exactly
    assert inputs.shape == (2_000_000,)
    expected = compute(values.astype(np.float32))
    assert np.array_equal(results.view(np.uint32), expected.view(np.uint32))


@pytest.mark.parametrize("arguments, held", [
    (["highpass", "--period", "5"], 0),
    (["oscillator", "--short-period", "3", "--ratio", "2"], 100),
])
def test_rows_go_out_while_the_input_is_still_open(arguments, held):
    """A live feed: rows written to the tool's pipe come out of its standard
    output before the feed ends (the oscillator's after its first 100)."""
    tool = subprocess.Popen([TOOL] + arguments, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    try:
        rows = held + 10
        tool.stdin.write(b"t,close\n" + b"".join(b"%d,%d.5\n" % (i, 100 + i % 7) for i in range(rows)))
        tool.stdin.flush()
        # Read as they come, with a deadline far beyond any machine's time,
        # so that a tool that holds its rows fails the test instead of
        # hanging it.
        out, deadline = b"", time.monotonic() + 60
        while out.count(b"\n") < rows + 1 and time.monotonic() < deadline:
            if select.select([tool.stdout], [], [], 1)[0]:
                out += os.read(tool.stdout.fileno(), 1 << 16)
        lines = out.splitlines()
        assert len(lines) == rows + 1, f"{len(lines)} lines out before the input ended"
        assert lines[0].startswith(b"t,close,") and lines[-1].startswith(b"%d," % (rows - 1))
        assert tool.poll() is None  # still running: its input is open
        # Both pipes widened to 1 MiB (a feed still sees its rows at once).
        if sys.platform == "linux" and pipe_max_size() >= 1 << 20:
            for end in (tool.stdin, tool.stdout):
                assert fcntl.fcntl(end.fileno(), fcntl.F_GETPIPE_SZ) == 1 << 20
        tool.stdin.close()
        assert tool.stdout.read() == b"" and tool.wait() == 0
    finally:
        tool.kill()
        tool.wait()


def test_peak_memory_does_not_grow_with_the_input():
    arguments = ["oscillator", "--short-period", "10", "--ratio", "4", "--svg", os.devnull]
    small = peak_memory_kib(arguments, 200_000)
    large = peak_memory_kib(arguments, 2_000_000)
    assert large <= MEMORY_BOUND_KIB, f"{large} KiB"
    assert large <= small + 1024, f"{small} KiB at 2 x 10^5 rows, {large} KiB at 2 x 10^6"


# (Below about 10 bars the filter's gain at its period rises above 0.71:
# at period 3 it is 0.82.)
@pytest.mark.parametrize("period", [10, 20, 50, 200, 1000, 5000])
def test_response_of_the_high_pass(tmp_path, period):
    run = subprocess.run([TOOL, "response", "--period", str(period), "--svg", str(tmp_path / "r.svg")],
                         capture_output=True, text=True, check=True)
    assert "measured from the module" in run.stderr
    lines = run.stdout.splitlines()
    assert lines[0] == "bars,gain"
    table = dict((float(b), float(g)) for b, g in (line.split(",") for line in lines[1:]))
    bars = sorted(table)
    assert bars[0] == 2 and bars[-1] >= 16 * period
    assert all(b in table for b in range(2, min(4 * period, 1000) + 1))
    assert abs(table[2] - 1) <= 0.005
    assert abs(table[period] - 0.707) <= 0.005
    assert abs(table[2 * period] - 0.243) <= 0.005
    svg = (tmp_path / "r.svg").read_text()
    subprocess.run(["xmllint", "--noout", str(tmp_path / "r.svg")], check=True)
    assert "period " + str(period) in svg and "twice the period" in svg and "<polyline" in svg


def test_response_of_the_oscillator(tmp_path):
    run = subprocess.run([TOOL, "response", "--short-period", "10", "--ratio", "4", "--svg",
                          str(tmp_path / "r.svg")], capture_output=True, text=True, check=True)
    table = dict((float(b), float(g)) for b, g in (line.split(",") for line in run.stdout.splitlines()[1:]))
    # A band between the periods: low at 2 bars and far past the long period.
    peak = max(table, key=table.get)
    assert 10 < peak < 40 and table[2] < 0.3 and table[max(table)] < 0.3
    subprocess.run(["xmllint", "--noout", str(tmp_path / "r.svg")], check=True)


@pytest.mark.parametrize("arguments, message", [
    (["response"], "--period or --short-period"),
    (["response", "--period", "5", "--short-period", "3", "--ratio", "2"], "excludes"),
    (["response", "--short-period", "3"], "requires"),
    (["response", "--period", "0"], "--period must be a positive integer"),
])
def test_response_arguments(arguments, message):
    run = subprocess.run([TOOL] + arguments, capture_output=True, text=True)
    assert run.returncode == 2
    assert message in run.stderr + run.stdout
