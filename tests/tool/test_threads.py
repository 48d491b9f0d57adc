"""The kestravane tool on several threads: its output byte for byte the
one-thread output (to a file and through a pipe) on the fixtures and on a
large file with every line form the reader knows, whose chunks are cut
inside quoted line breaks; errors named at the same line, with the same
rows before them; a live feed's rows out as they come; memory bounded.

The tool runs with KESTRAVANE_TOOL.
"""
import os
import random
import select
import subprocess
import sys
import time

import pytest

TOOL = os.environ["KESTRAVANE_TOOL"]
DATA = os.path.join(os.path.dirname(__file__), "..", "data", "tool")
THREADS = ["2", "3", "7"]


def run(arguments, data=None, path=None, status=0):
    done = subprocess.run([TOOL, *arguments] + ([path] if path else []), input=data, capture_output=True,
                          stdin=None if data is not None else subprocess.DEVNULL)
    assert done.returncode == status, done.stderr.decode()
    return done.stdout, done.stderr


def every_line_form(rows, seed):
    """A BOM, CRLF and LF and lone CR line ends, blank lines, quoted fields
    with doubled quotes and line breaks of every kind inside them, a quote
    inside a plain field, and missing values: several MiB, so that chunks of
    1 MiB are cut in many places, some inside quotes."""
    r = random.Random(seed)
    out = ["\ufeffdate,note,close,volume\r\n"]
    price = 10000
    for i in range(rows):
        price = max(100, price + r.randint(-30, 30))
        close = f"{price // 100}.{price % 100:02d}" if r.random() > 0.01 else "NA"
        kind = r.random()
        if kind < 0.3:
            note = '"line one\nline two\r\nline ""three""\rend"'
        elif kind < 0.35:
            note = '5" screen'
        elif kind < 0.4:
            note = '"a, b"'
        else:
            note = "plain"
        end = r.choice(["\n", "\n", "\r\n", "\r"])
        out.append(f"2024-01-{1 + i % 28:02d} {i % 24:02d}:00,{note},{close},{r.randint(0, 999)}{end}")
        if r.random() < 0.01:
            out.append("\n")
    return "".join(out).encode()


FIXTURES = [("oscillator --short-period 10 --ratio 3", "prices.csv"), ("highpass --period 20", "ticks_semicolon.csv"),
            ("highpass --period 12", "quoted_tab.tsv"), ("highpass --period 5", "values.txt")]


@pytest.mark.parametrize("arguments, fixture", FIXTURES)
def test_fixtures_on_any_threads(arguments, fixture):
    path = os.path.join(DATA, fixture)
    one, _ = run(arguments.split() + ["--threads", "1"], path=path)
    for threads in THREADS:
        assert run(arguments.split() + ["--threads", threads], path=path)[0] == one


@pytest.fixture(scope="module")
def large(tmp_path_factory):
    path = tmp_path_factory.mktemp("threads") / "every_line_form.csv"
    path.write_bytes(every_line_form(120_000, seed=7))
    return path


@pytest.mark.parametrize("arguments", [["highpass", "--period", "9"],
                                       ["oscillator", "--short-period", "6,10", "--ratio", "4"]])
def test_a_large_file_of_every_line_form(large, tmp_path, arguments):
    arguments = arguments + ["--missing", "skip"]
    one, _ = run(arguments + ["--threads", "1"], path=str(large))
    assert one.count(b"\n") > 120_000
    data = large.read_bytes()
    for threads in THREADS:
        assert run(arguments + ["--threads", threads], path=str(large))[0] == one
        assert run(arguments + ["--threads", threads], data=data)[0] == one
        out = tmp_path / f"out{threads}.csv"
        run(arguments + ["--threads", threads, "--output", str(out)], path=str(large))
        assert out.read_bytes() == one


@pytest.mark.parametrize("at", [0.02, 0.4, 0.97])
def test_an_error_is_named_at_its_line_whatever_the_threads(large, at):
    """A bad value in the first, a middle and the last chunk: the same
    message and line, and the same rows written before it."""
    data = bytearray(large.read_bytes())
    place = data.index(b",plain,", int(len(data) * at)) + len(b",plain,")
    data[place:place] = b"x"
    one_out, one_err = run(["highpass", "--period", "9", "--missing", "skip", "--threads", "1"], data=bytes(data),
                           status=2)
    assert b"which is not a number" in one_err and b"the output is incomplete" in one_err
    for threads in THREADS:
        out, err = run(["highpass", "--period", "9", "--missing", "skip", "--threads", threads], data=bytes(data),
                       status=2)
        assert (out, err) == (one_out, one_err)


def test_an_unclosed_quote_at_the_end(large):
    data = large.read_bytes() + b'2024-02-01,"open,1,1\n'
    one = run(["highpass", "--period", "9", "--missing", "skip", "--threads", "1"], data=data, status=2)
    assert run(["highpass", "--period", "9", "--missing", "skip", "--threads", "7"], data=data, status=2) == one


def test_a_live_feed_on_threads():
    """Past its first rows (when the work goes to the threads), rows written
    to the tool's pipe still come out before the feed ends."""
    tool = subprocess.Popen([TOOL, "highpass", "--period", "5", "--threads", "4"], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        out, written = b"", 0
        tool.stdin.write(b"t,close\n")
        for burst in range(4):
            tool.stdin.write(b"".join(b"%d,%d.5\n" % (i, 100 + i % 7) for i in range(written, written + 300)))
            tool.stdin.flush()
            written += 300
            deadline = time.monotonic() + 60
            while out.count(b"\n") < written + 1 and time.monotonic() < deadline:
                if select.select([tool.stdout], [], [], 1)[0]:
                    out += os.read(tool.stdout.fileno(), 1 << 16)
            lines = out.count(b"\n")
            assert lines == written + 1, f"burst {burst}: {lines} lines out"
        assert tool.poll() is None
        tool.stdin.close()
        assert tool.stdout.read() == b"" and tool.wait() == 0
    finally:
        tool.kill()
        tool.wait()


def test_memory_at_ten_million_rows_through_a_pipe_on_every_thread():
    script = f"""
import resource, subprocess
tool = subprocess.Popen({[TOOL, "highpass", "--period", "20"]!r}, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL)
tool.stdin.write(b"t,close\\n")
block = "".join(f"{{i}},{{100 + i % 61}}.{{i % 100:02d}}\\n" for i in range(10000)).encode()
for _ in range(1000):
    tool.stdin.write(block)
tool.stdin.close()
assert tool.wait() == 0
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
"""
    peak = int(subprocess.run([sys.executable, "-S", "-c", script], capture_output=True, text=True,
                              check=True).stdout)
    assert peak <= 64 * 1024, f"{peak} KiB"
